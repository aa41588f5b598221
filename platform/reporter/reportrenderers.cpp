/*
 * Renders a ReportContent as a QTextDocument, a PDF or an xlsx workbook. buildReportDocument lays
 * out the heading lines and one bordered table per report table; writePdfReport prints that same
 * document to A4. writeXlsxReport writes one sheet per table through libxlsxwriter, repeating
 * reportHeading on each sheet and writing cells as numbers with their column formats where they
 * are numbers. workbookSheetNames turns table titles into names the spreadsheet accepts. Both
 * files are written under another name and only appear at the requested path once complete.
 */
#include "reportrenderers.h"

#include <xlsxwriter.h>

#include <QFile>
#include <QSaveFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QTextTableFormat>

QTextDocument* buildReportDocument(const ReportContent& content)
{
    // The document has no parent, so the caller owns it and must delete it or give it one.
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
        // The first heading line is the title, in large bold type; the other lines are plain.
        // Every line gets its own centred block.
        cursor.insertText(heading.at(i), i == 0 ? titleFormat : QTextCharFormat());
    }

    QTextCharFormat headerFormat;
    headerFormat.setFontWeight(QFont::Bold);
    for (const ReportTableContent& table : content.tables) {
        // After insertTable the cursor sits inside the table's first cell; moving to the end
        // places the next title after the previous table.
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock(QTextBlockFormat());
        if (!table.title.isEmpty()) {
            cursor.insertText(table.title, headerFormat);
            cursor.insertBlock(QTextBlockFormat());
        }
        // A table without headers still gets one column rather than none.
        const int columns = qMax(1, table.headers.size());
        QTextTableFormat format;
        format.setBorder(0.5);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setCellPadding(2);
        format.setCellSpacing(0);
        // The header row counts as a header, so it is repeated at the top of each printed page.
        format.setHeaderRowCount(1);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        QTextTable* grid = cursor.insertTable(table.rows.size() + 1, columns, format);
        for (int c = 0; c < table.headers.size(); ++c)
            grid->cellAt(0, c).firstCursorPosition().insertText(table.headers.at(c), headerFormat);
        for (int r = 0; r < table.rows.size(); ++r) {
            const QList<ReportCell>& row = table.rows.at(r);
            // Cells past the header count are dropped, and short rows leave their last cells
            // empty.
            for (int c = 0; c < columns && c < row.size(); ++c)
                grid->cellAt(r + 1, c).firstCursorPosition().insertText(row.at(c).text);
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
        // Example: if the widest table has 7 columns, pages are landscape; with 6 or fewer, they
        // are portrait.
        writer.setPageOrientation(widest > 6 ? QPageLayout::Landscape : QPageLayout::Portrait);
        writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        // The writer is destroyed at the end of this block, which finishes the PDF before the size
        // check and the commit.
        QScopedPointer<QTextDocument> doc(buildReportDocument(content));
        doc->print(&writer);
    }
    // An empty output counts as a failure even when the commit itself would succeed.
    if (file.size() <= 0 || !file.commit()) {
        error = QStringLiteral("Не удалось записать файл: ") + path;
        return false;
    }
    return true;
}

namespace {

const int SheetNameLimit = 31;

// At most `limit` UTF-16 units (the spreadsheet's count), no surrogate pair
// cut in two, and neither blanks nor an apostrophe at either end: the
// spreadsheet refuses a name that starts or ends with one.
QString trimSheetName(QString name, int limit)
{
    if (name.size() > limit) {
        // Example: if the 31st unit is the high half of a pair, the whole pair is dropped and the
        // name keeps 30 units.
        name.truncate(limit);
        if (name.at(limit - 1).isHighSurrogate())
            name.chop(1);
    }
    int from = 0;
    int to = name.size();
    const auto loose = [](QChar c) { return c == QLatin1Char('\'') || c.isSpace(); };
    while (from < to && loose(name.at(from)))
        ++from;
    while (to > from && loose(name.at(to - 1)))
        --to;
    return name.mid(from, to - from);
}

} // namespace

QStringList workbookSheetNames(const QStringList& titles)
{
    // The spreadsheet compares sheet names ignoring letter case and keeps
    // "History" for itself.
    QSet<QString> used { QStringLiteral("history") };
    QStringList names;
    for (int i = 0; i < titles.size(); ++i) {
        QString base = titles.at(i);
        // Each character the spreadsheet forbids in sheet names becomes a space.
        for (const QChar bad : QStringLiteral("[]:*?/\\"))
            base.replace(bad, QLatin1Char(' '));
        base = trimSheetName(base, SheetNameLimit);
        // A title that is empty after cleaning gets a numbered name, counted from 1.
        if (base.isEmpty())
            base = QStringLiteral("Таблица %1").arg(i + 1);
        QString name = base;
        // Example: a second "Data" becomes "Data (2)", and a third becomes "Data (3)". The base is
        // cut to 31 - 4 = 27 units so the suffix fits, and a title "History" becomes "History
        // (2)".
        for (int n = 2; used.contains(name.toCaseFolded()); ++n) {
            const QString suffix = QStringLiteral(" (%1)").arg(n);
            name = trimSheetName(base, SheetNameLimit - suffix.size()) + suffix;
        }
        used.insert(name.toCaseFolded());
        names << name;
    }
    return names;
}

bool writeXlsxReport(const ReportContent& content, const QString& path, QString& error)
{
    // Written under a temporary name and renamed when complete.
    const QString partial = path + QStringLiteral(".part");
    // Any file already under the partial name is removed first, so the new workbook starts from
    // nothing.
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
    // One format per number format the columns ask for.
    QHash<QString, lxw_format*> numberFormats;
    // Each distinct number format string is added to the workbook only once; an empty one means
    // the default format.
    const auto formatOf = [&](const QString& numberFormat) -> lxw_format* {
        if (numberFormat.isEmpty())
            return nullptr;
        // operator[] inserts a null entry the first time a string is seen, which triggers creation
        // below.
        lxw_format*& format = numberFormats[numberFormat];
        if (!format) {
            format = workbook_add_format(workbook);
            format_set_num_format(format, numberFormat.toUtf8().constData());
        }
        return format;
    };

    QList<ReportTableContent> tables = content.tables;
    if (tables.isEmpty())
        tables << ReportTableContent(); // a workbook holds at least one sheet
    QStringList titles;
    for (const ReportTableContent& table : qAsConst(tables))
        titles << table.title;
    // The names line up with `tables` by index.
    const QStringList names = workbookSheetNames(titles);
    const QStringList lines = reportHeading(content);
    bool complete = true;
    for (int t = 0; t < tables.size(); ++t) {
        const ReportTableContent& table = tables.at(t);
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, names.at(t).toUtf8().constData());
        if (!sheet) {
            error = QStringLiteral("Недопустимое имя листа: ") + names.at(t);
            complete = false;
            break;
        }
        for (int l = 0; l < lines.size(); ++l)
            worksheet_write_string(sheet, static_cast<lxw_row_t>(l), 0,
                lines.at(l).toUtf8().constData(), l == 0 ? heading : nullptr);
        // One row is left blank between the heading and the headers: with 3 heading lines, headers
        // go in row 4 and data starts at row 5.
        const int headerRow = lines.size() + 1;
        for (int c = 0; c < table.headers.size(); ++c) {
            worksheet_write_string(sheet, static_cast<lxw_row_t>(headerRow),
                static_cast<lxw_col_t>(c), table.headers.at(c).toUtf8().constData(), bold);
            worksheet_set_column(
                sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), 18, nullptr);
        }
        for (int r = 0; r < table.rows.size(); ++r) {
            const QList<ReportCell>& row = table.rows.at(r);
            const auto at = static_cast<lxw_row_t>(headerRow + 1 + r);
            for (int c = 0; c < row.size(); ++c) {
                const ReportCell& cell = row.at(c);
                const auto column = static_cast<lxw_col_t>(c);
                // Numbers carry their column's format; value(c) yields an empty string, and so no
                // format, where formats run short. Empty text cells are skipped and stay blank.
                if (cell.isNumber)
                    worksheet_write_number(
                        sheet, at, column, cell.number, formatOf(table.numberFormats.value(c)));
                else if (!cell.text.isEmpty())
                    worksheet_write_string(
                        sheet, at, column, cell.text.toUtf8().constData(), nullptr);
            }
        }
    }
    // The workbook is closed even after a failed sheet, which frees it before the partial file is
    // removed.
    const lxw_error result = workbook_close(workbook);
    if (!complete) {
        QFile::remove(partial);
        return false;
    }
    // The old file is removed first because QFile::rename does not overwrite an existing file.
    QFile::remove(path);
    if (result != LXW_NO_ERROR || !QFile::rename(partial, path)) {
        QFile::remove(partial);
        error = QStringLiteral("Не удалось записать файл: ") + path + QStringLiteral(" (")
            + QString::fromUtf8(lxw_strerror(result)) + QLatin1Char(')');
        return false;
    }
    return true;
}
