#ifndef TRASVIO_SIMPLEGEOZONESWIDGET_H
#define TRASVIO_SIMPLEGEOZONESWIDGET_H

#include "simplegeozonestreeview.h"

#include <QWidget>

class QSqlDatabase;
namespace Ui {
class SimpleGeozonesWidget;
}

// The geozone tree under a search line, with a switch that shows only the
// checked items when the tree has check boxes.
class SimpleGeozonesWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SimpleGeozonesWidget(QWidget* parent = nullptr);
    ~SimpleGeozonesWidget() override;

    void setCheckable(bool checkable);
    void setDatabase(QSqlDatabase* db);
    void reload(bool keepState);

    Ui::SimpleGeozonesWidget* ui;
    SimpleGeozonesTreeView* view;

private:
    void onSearchChanged(const QString& text);
    void onCheckedOnlyToggled(bool on);

    QSqlDatabase* m_db = nullptr;
};

#endif
