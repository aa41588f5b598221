// Cost of the command panel's exchange log at 1,000 to 20,000 lines: writing
// the lines, then 1,000 delivery updates of random earlier lines (each
// rewrites its line in place). An update should cost about the same however
// long the log is. Run on demand, offscreen
// (QT_QPA_PLATFORM=offscreen); build with -DCMAKE_BUILD_TYPE=Release for
// meaningful figures.

#include "commands/exchangelog.h"
#include "commands/mytextbrowser.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextStream>

namespace {

const int Updates = 1000;

PBSMS exchange(int id, int status)
{
    PBSMS sms;
    sms.set_id(id);
    sms.set_iddev(id % 300 + 1);
    sms.set_phone("+79001234567");
    sms.set_message(QStringLiteral("STATUS %1 <ok>").arg(id).toStdString());
    sms.set_deliverystatus(status);
    sms.set_time(uint(QDateTime::currentSecsSinceEpoch()));
    return sms;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    out << "lines\twrite ms\tper line us\t1000 updates ms\tper update us\n";
    for (int lines : { 1000, 5000, 20000 }) {
        MyTextBrowser view;
        ExchangeLog log(&view);
        log.setAutoScroll(false);
        QElapsedTimer timer;
        timer.start();
        for (int id = 1; id <= lines; ++id)
            log.append(exchange(id, 0), true);
        const double writeMs = timer.nsecsElapsed() / 1e6;
        timer.restart();
        for (int i = 0; i < Updates; ++i)
            log.append(exchange(QRandomGenerator::global()->bounded(1, lines + 1), 2), true);
        const double updateMs = timer.nsecsElapsed() / 1e6;
        out << lines << '\t' << writeMs << '\t' << writeMs * 1000 / lines << '\t' << updateMs
            << '\t' << updateMs * 1000 / Updates << Qt::endl;
    }
    return 0;
}
