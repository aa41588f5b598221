/*
 * Picks the report program's format word from the page's format buttons and adds the day or shift
 * partition to a report request. The first checked button, taken in the order Excel, PDF, preview,
 * fixes a fall-back list, which is walked until an enabled format is found. The partition
 * functions subtract the UTC offset from local seconds of the day and wrap the result into
 * 0..86399.
 */
#include "reports/reportformat.h"

#include "reports.pb.h"
#include "reports/dutyitem.h"

#include <QList>
#include <QStringList>

FormatChoice chooseReportFormat(const ReportFormats& f)
{
    const auto enabled = [&f](const QString& word) {
        if (word == QLatin1String("lm"))
            return f.lmEnabled;
        if (word == QLatin1String("pdf"))
            return f.pdfEnabled;
        return f.xlsEnabled;
    };
    QStringList order;
    if (f.xlsChecked)
        order = QStringList { QStringLiteral("xls"), QStringLiteral("lm"), QStringLiteral("pdf") };
    else if (f.pdfChecked)
        order = QStringList { QStringLiteral("pdf"), QStringLiteral("lm"), QStringLiteral("xls") };
    else if (f.lmChecked)
        order = QStringList { QStringLiteral("lm"), QStringLiteral("xls"), QStringLiteral("pdf") };
    else
        return { FormatChoice::NoneChecked, QString() };
    for (const QString& word : qAsConst(order)) {
        if (enabled(word))
            return { FormatChoice::Chosen, word };
    }
    // Excel checked with none of its fall-backs enabled gets an outcome of its own, which the
    // caller handles apart from NoneAvailable.
    return { f.xlsChecked ? FormatChoice::XlsNoneAvailable : FormatChoice::NoneAvailable,
        QString() };
}

void addDayPartition(PBGetDeviceReportList& request, int utcOffset)
{
    // Example: an offset of 10800 (UTC+3) gives -10800 % 86400 = -10800, which wraps to 75600, so
    // local midnight is 21:00 UTC.
    int time = -utcOffset % 86400;
    if (time < 0)
        time += 86400;
    PBDuty* duty = request.add_dutylist();
    duty->set_time(static_cast<uint>(time));
    duty->set_duration(86400);
}

void addShiftPartition(PBGetDeviceReportList& request, const QList<DutyItem>& shifts, int utcOffset)
{
    for (const DutyItem& shift : shifts) {
        // Example: a shift starting at 3600 with an offset of 10800 gives -7200, which wraps to
        // 79200. One wrap in each direction brings back only results within one day of the range.
        int time = shift.start - utcOffset;
        if (time < 0)
            time += 86400;
        else if (time >= 86400)
            time -= 86400;
        PBDuty* duty = request.add_dutylist();
        duty->set_time(static_cast<uint>(time));
        duty->set_duration(static_cast<uint>(shift.duration));
    }
}
