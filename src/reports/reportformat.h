#ifndef TRASVIO_REPORTFORMAT_H
#define TRASVIO_REPORTFORMAT_H

#include <QString>

class PBGetDeviceReportList;
struct DutyItem;
template <typename T> class QList;

// The output formats of the report program, as its "-e" argument names them.
struct ReportFormats
{
    bool lmChecked = false;
    bool pdfChecked = false;
    bool xlsChecked = false;
    bool lmEnabled = false;
    bool pdfEnabled = false;
    bool xlsEnabled = false;
};

struct FormatChoice
{
    enum Outcome {
        Chosen, // `format` holds the word
        NoneChecked, // the operator chose no format
        NoneAvailable, // the checked format and its fall-backs are all disabled
        XlsNoneAvailable // as above for Excel: the program still runs, without "-e"
    };
    Outcome outcome = NoneChecked;
    QString format;
};

// The first checked of Excel, PDF, preview decides; when its format is not
// offered by the template, the next offered one of its fall-back order is
// taken.
FormatChoice chooseReportFormat(const ReportFormats& formats);

// The data partition of a report request: one whole-day entry from local
// midnight, or one entry per shift, each start as a UTC second of the day.
void addDayPartition(PBGetDeviceReportList& request, int utcOffset);
void addShiftPartition(
    PBGetDeviceReportList& request, const QList<DutyItem>& shifts, int utcOffset);

#endif
