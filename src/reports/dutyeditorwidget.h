#ifndef TRASVIO_DUTYEDITORWIDGET_H
#define TRASVIO_DUTYEDITORWIDGET_H

#include <QWidget>

class CtkRangeSlider;
namespace Ui {
class DutyEditorWidget;
}

// Edits one work shift: start and end times, whole hours and a 24-hour range
// slider, all kept in step with each other.
class DutyEditorWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DutyEditorWidget(QWidget* parent = nullptr);
    ~DutyEditorWidget() override;

    // Shows a shift exactly as given: the hours box shows its whole hours,
    // but the end keeps its minutes, so confirming an untouched shift keeps
    // it unchanged.
    void setDuty(const int& start, const int& duration);

    int tmStart = 0; // seconds after midnight
    int tmEnd = 0; // seconds after midnight
    int duration = 0; // seconds

    CtkRangeSlider* slider() const { return m_slider; }

signals:
    void dutyChanged(int tmStart, int duration);

private:
    void onFirstHandleMoved(int hour);
    void onSecondHandleMoved(int hour);
    void onStartEdited();
    void onEndEdited();
    void onHoursChanged(int hours);
    // The time between start and end; an end from 23:59 on counts as midnight.
    int gap() const;
    int gapHours() const;
    void notify();

    Ui::DutyEditorWidget* ui;
    CtkRangeSlider* m_slider;
};

#endif
