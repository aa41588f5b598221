#include "textviewer.h"
#include "applogging.h"

#include "ui_textviewer.h"

#include <QDebug>
#include <QFile>
#include <QTextCodec>
#include <QTextDocument>

TextViewer::TextViewer(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::TextViewer)
{
    ui->setupUi(this);
    connect(ui->btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(this, &QDialog::accepted, this, &QObject::deleteLater);
    connect(this, &QDialog::rejected, this, &QObject::deleteLater);
}

TextViewer::~TextViewer()
{
    qCDebug(lcWindow) << Q_FUNC_INFO;
    delete ui;
}

bool TextViewer::loadFile(const QString& path)
{
    if (!QFile::exists(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcWindow) << "[TextViewer] cannot open" << path << file.errorString();
        return false;
    }
    const QByteArray data = file.readAll();

    // The encoding as an HTML reader would take it: byte-order mark, then a
    // charset in a meta element, else Latin-1.
    const QString html = Qt::codecForHtml(data)->toUnicode(data);
    if (Qt::mightBeRichText(html)) {
        ui->textEdit->setHtml(html);
        return true;
    }

    // Plain text is taken in the local 8-bit encoding, except that a file
    // starting with a byte-order mark is read in the encoding the mark names:
    // a UTF-16 file read as 8-bit would show as rubbish.
    if (QTextCodec* bomCodec = QTextCodec::codecForUtfText(data, nullptr))
        ui->textEdit->setPlainText(bomCodec->toUnicode(data));
    else
        ui->textEdit->setPlainText(QString::fromLocal8Bit(data));
    return true;
}
