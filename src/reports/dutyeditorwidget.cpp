/*
 * Keeps four views of one shift in step: a start time edit, an end time edit, a whole-hours spin
 * box and a 0–24 hour range slider. Each handler updates tmStart or tmEnd from the control that
 * changed and pushes derived values into the other controls. notify then rereads both time edits,
 * works out the duration and emits dutyChanged. Pushing values into other controls fires their
 * handlers too, so one change can pass through several handlers before it settles. setDuty blocks
 * those signals so it can place an exact shift.
 */
#include "reports/dutyeditorwidget.h"
#include "applogging.h"
#include "ui_dutyeditorwidget.h"

#include "widgets/ctkrangeslider.h"

#include <QDebug>
#include <QSignalBlocker>
#include <QTime>

namespace {

constexpr int kDay = 86400;
constexpr int kLastMinute = 86340; // 23:59

int secondsOf(const QTime& time)
{
    // An invalid time reads as midnight, 0 seconds.
    return time.isValid() ? QTime(0, 0).secsTo(time) : 0;
}

QTime timeOfHour(int hour)
{
    // Slider hour 24 has no QTime of its own, so it maps to the last second of the day.
    return hour >= 24 ? QTime(23, 59, 59) : QTime(hour, 0);
}

QTime timeOfSeconds(int seconds)
{
    // addSecs wraps past midnight, so 86400 gives 00:00.
    return QTime(0, 0).addSecs(seconds);
}

int roundedHours(int seconds)
{
    // Rounds to the nearest hour: 5400 seconds (1.5 h) gives 2, and 5399 gives 1.
    return qRound(static_cast<float>(seconds) / 3600.0f);
}

// An end of 86400 shows as 23:59:59; beyond a day it wraps round.
int clampEnd(int end)
{
    if (end == kDay)
        return kDay - 1;
    // For example, a start of 79200 plus 8 hours is 108000, which wraps to 21600, that is 06:00.
    if (end > kDay)
        return end - kDay;
    return end;
}

} // namespace

DutyEditorWidget::DutyEditorWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::DutyEditorWidget)
    , m_slider(new CtkRangeSlider)
{
    ui->setupUi(this);
    m_slider->setOrientation(Qt::Horizontal);
    m_slider->setRange(0, 24);
    m_slider->setFullRangeMode(true);
    ui->frameSliders->layout()->addWidget(m_slider);

    connect(
        m_slider, &CtkRangeSlider::firstValueChanged, this, &DutyEditorWidget::onFirstHandleMoved);
    connect(m_slider, &CtkRangeSlider::secondValueChanged, this,
        &DutyEditorWidget::onSecondHandleMoved);
    connect(ui->tmEdStart, &QTimeEdit::timeChanged, this, &DutyEditorWidget::onStartEdited);
    connect(ui->tmEdEnd, &QTimeEdit::timeChanged, this, &DutyEditorWidget::onEndEdited);
    connect(ui->spBoxDuration, QOverload<int>::of(&QSpinBox::valueChanged), this,
        &DutyEditorWidget::onHoursChanged);

    // Starts as the whole day, with the handles at 0 and 24 and the end shown as 23:59:59.
    m_slider->setValues(0, 24);
    ui->tmEdEnd->setTime(QTime(23, 59, 59));
}

DutyEditorWidget::~DutyEditorWidget()
{
    delete ui;
}

int DutyEditorWidget::gap() const
{
    // For example, 08:00 to 23:59:59 counts as 86400 - 28800 = 57600 seconds, which is 16 hours.
    const int end = tmEnd >= kLastMinute ? kDay : tmEnd;
    int value = end - tmStart;
    // An end before the start means the shift runs past midnight: 20:00 to 08:00 gives -43200, and
    // adding a day makes 43200.
    if (value < 0)
        value += kDay;
    return value;
}

int DutyEditorWidget::gapHours() const
{
    // A fully wrapped slider can have equal start and end, where gap would be 0, so it is reported
    // as 24 hours instead.
    return m_slider->isFullWrap() ? 24 : roundedHours(gap());
}

void DutyEditorWidget::notify()
{
    tmStart = secondsOf(ui->tmEdStart->time());
    tmEnd = secondsOf(ui->tmEdEnd->time());
    duration = m_slider->isFullWrap() ? kDay : gap();
    emit dutyChanged(tmStart, duration);
}

void DutyEditorWidget::onFirstHandleMoved(int hour)
{
    ui->tmEdStart->setTime(timeOfHour(hour));
    // tmStart is set before gapHours runs, so the hours box uses the new start.
    tmStart = secondsOf(ui->tmEdStart->time());
    ui->spBoxDuration->setValue(gapHours());
    notify();
}

void DutyEditorWidget::onSecondHandleMoved(int hour)
{
    ui->tmEdEnd->setTime(timeOfHour(hour));
    tmEnd = secondsOf(ui->tmEdEnd->time());
    ui->spBoxDuration->setValue(gapHours());
    notify();
}

void DutyEditorWidget::onStartEdited()
{
    tmStart = secondsOf(ui->tmEdStart->time());
    // A start typed at 23:59 or later is treated as the end of the day, which puts the first
    // handle on 24.
    if (tmStart >= kLastMinute)
        tmStart = kDay;
    m_slider->setFirstValue(roundedHours(tmStart));
    ui->spBoxDuration->setValue(roundedHours(gap()));
    notify();
}

void DutyEditorWidget::onEndEdited()
{
    tmEnd = secondsOf(ui->tmEdEnd->time());
    m_slider->setSecondValue(roundedHours(tmEnd));
    ui->spBoxDuration->setValue(gapHours());
    notify();
}

void DutyEditorWidget::onHoursChanged(int hours)
{
    // The end follows from the start: 08:00 plus 12 hours gives 72000 seconds, which is 20:00.
    tmEnd = clampEnd(tmStart + hours * 3600);
    // Both 0 and 24 hours put the handles on one hour; only 24 is the whole day.
    if (hours == 24 || hours == 0)
        m_slider->setWrapped(hours == 24);
    ui->tmEdEnd->setTime(timeOfSeconds(tmEnd));
    notify();
}

void DutyEditorWidget::setDuty(const int& start, const int& newDuration)
{
    int d = newDuration;
    // Lengths beyond one day are reduced by whole days, so 90000 becomes 3600, while exactly 86400
    // is kept.
    while (d > kDay)
        d -= kDay;
    const int end = clampEnd(start + d);
    qCDebug(lcReports) << "[DutyEditorWidget] start" << start << "end" << end << "hours" << d / 3600
                       << "duration" << newDuration;
    {
        // The editors are set as one: their handlers would otherwise round
        // the end to whole hours on the way.
        const QSignalBlocker blockStart(ui->tmEdStart);
        const QSignalBlocker blockEnd(ui->tmEdEnd);
        const QSignalBlocker blockHours(ui->spBoxDuration);
        ui->tmEdStart->setTime(timeOfSeconds(start));
        ui->tmEdEnd->setTime(timeOfSeconds(end));
        // The hours box truncates, so 5400 seconds shows as 1.
        ui->spBoxDuration->setValue(d / 3600);
        m_slider->setValues(roundedHours(start), roundedHours(end >= kLastMinute ? kDay : end));
        // Equal handles can mean an empty shift or the whole day; only a duration of exactly one
        // day is shown wrapped.
        if (m_slider->firstValue() == m_slider->secondValue())
            m_slider->setWrapped(d == kDay);
    }
    // The blocked handlers did not update these fields, so they are set here; notify then emits
    // the shift once, after the blockers have gone.
    tmStart = start;
    tmEnd = end;
    notify();
}
