#include "reportrenderers.h"

#include <xlsxwriter.h>

#include <QFile>
#include <QSaveFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QTextTableFormat>

QTextDocument* buildReportDocument(const ReportContent& content)
{
    auto* doc = new QTextDocument;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(8);
    doc->setDefaultFont(font);
    QTextCursor cursor(doc);

    QTextCharFormat titleFormat;
    titleFormat.setFontPointSize(13);
    titleFormat.setFontWeight(QFont::Bold);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(centred);
    const QStringList heading = reportHeading(content);
    for (int i = 0; i < heading.size(); ++i) {
        if (i > 0)
            cursor.insertBlock(centred);
        cursor.insertText(heading.at(i), i == 0 ? titleFormat : QTextCharFormat());
    }

    QTextCharFormat headerFormat;
    headerFormat.setFontWeight(QFont::Bold);
    for (const ReportTableContent& table : content.tables) {
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock(QTextBlockFormat());
        if (!table.title.isEmpty()) {
            cursor.insertText(table.title, headerFormat);
            cursor.insertBlock(QTextBlockFormat());
        }
        const int columns = qMax(1, table.headers.size());
        QTextTableFormat format;
        format.setBorder(0.5);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setCellPadding(2);
        format.setCellSpacing(0);
        format.setHeaderRowCount(1);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        QTextTable* grid = cursor.insertTable(table.rows.size() + 1, columns, format);
        for (int c = 0; c < table.headers.size(); ++c)
            grid->cellAt(0, c).firstCursorPosition().insertText(table.headers.at(c), headerFormat);
        for (int r = 0; r < table.rows.size(); ++r) {
            const QStringList& row = table.rows.at(r);
            for (int c = 0; c < columns && c < row.size(); ++c)
                grid->cellAt(r + 1, c).firstCursorPosition().insertText(row.at(c));
        }
    }
    return doc;
}

bool writePdfReport(const ReportContent& content, const QString& path, QString& error)
{
    // Written under a temporary name and renamed when complete, so a viewer
    // never opens half a file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Не удалось записать файл: ") + path;
        return false;
    }
    {
        QPdfWriter writer(&file);
        writer.setTitle(content.title);
        writer.setCreator(QStringLiteral("Trasvio reporter"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        int widest = 0;
        for (const ReportTableContent& table : content.tables)
            widest = qMax(widest, table.headers.size());
        writer.setPageOrientation(widest > 6 ? QPageLayout::Landscape : QPageLayout::Portrait);
        writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        QScopedPointer<QTextDocument> doc(buildReportDocument(content));
        doc->print(&writer);
    }
    if (file.size() <= 0 || !file.commit()) {
        error = QStringLiteral("Не удалось записать файл: ") + path;
        return false;
    }
    return true;
}

namespace {

// Sheet names are at most 31 characters and may not hold []:*?/\ .
QByteArray sheetName(const QString& title, int index)
{
    QString name = title.isEmpty() ? QStringLiteral("Таблица %1").arg(index + 1) : title;
    for (const QChar bad : QStringLiteral("[]:*?/\\"))
        name.replace(bad, QLatin1Char(' '));
    return name.left(31).trimmed().toUtf8();
}

} // namespace

bool writeXlsxReport(const ReportContent& content, const QString& path, QString& error)
{
    // Written under a temporary name and renamed when complete.
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    const QByteArray file = QFile::encodeName(partial);
    lxw_workbook* workbook = workbook_new(file.constData());
    if (!workbook) {
        error = QStringLiteral("Не удалось записать файл: ") + path;
        return false;
    }
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    lxw_format* heading = workbook_add_format(workbook);
    format_set_bold(heading);
    format_set_font_size(heading, 13);

    QList<QByteArray> used;
    for (int t = 0; t < content.tables.size() || (t == 0 && content.tables.isEmpty()); ++t) {
        const ReportTableContent table
            = content.tables.isEmpty() ? ReportTableContent() : content.tables.at(t);
        QByteArray name = sheetName(table.title, t);
        if (used.contains(name))
            name = sheetName(QString(), t);
        used << name;
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, name.constData());
        const QStringList lines = reportHeading(content);
        for (int l = 0; l < lines.size(); ++l)
            worksheet_write_string(sheet, static_cast<lxw_row_t>(l), 0,
                lines.at(l).toUtf8().constData(), l == 0 ? heading : nullptr);
        const int headerRow = lines.size() + 1;
        for (int c = 0; c < table.headers.size(); ++c) {
            worksheet_write_string(sheet, static_cast<lxw_row_t>(headerRow),
                static_cast<lxw_col_t>(c), table.headers.at(c).toUtf8().constData(), bold);
            worksheet_set_column(
                sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), 18, nullptr);
        }
        for (int r = 0; r < table.rows.size(); ++r) {
            const QStringList& row = table.rows.at(r);
            for (int c = 0; c < row.size(); ++c) {
                if (row.at(c).isEmpty())
                    continue;
                worksheet_write_string(sheet, static_cast<lxw_row_t>(headerRow + 1 + r),
                    static_cast<lxw_col_t>(c), row.at(c).toUtf8().constData(), nullptr);
            }
        }
    }
    const lxw_error result = workbook_close(workbook);
    QFile::remove(path);
    if (result != LXW_NO_ERROR || !QFile::rename(partial, path)) {
        QFile::remove(partial);
        error = QStringLiteral("Не удалось записать файл: ") + path + QStringLiteral(" (")
            + QString::fromUtf8(lxw_strerror(result)) + QLatin1Char(')');
        return false;
    }
    return true;
}
