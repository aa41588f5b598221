#include "mytextbrowser.h"

MyTextBrowser::MyTextBrowser(QWidget* parent)
    : QTextBrowser(parent)
{
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this,
        [this](const QUrl& link) { emit linkClicked(QVariant(link.toString().toInt())); });
}

void MyTextBrowser::setSource(const QUrl& name)
{
    emit linkClicked(QVariant(name.toString().toInt()));
}
