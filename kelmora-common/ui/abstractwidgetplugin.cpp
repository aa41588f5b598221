/*
 * Keeps the pointers the host hands over: the constructor stores the parent widget apart from the
 * QObject parent, and each setter only assigns.
 */
#include "abstractwidgetplugin.h"

AbstractWidgetPlugin::AbstractWidgetPlugin(QWidget* parent)
    : QObject(nullptr)
    , parentWidget(parent)
{
}

void AbstractWidgetPlugin::setConnectionContext(
    WebSocketClient* c, QSqlDatabase* database, UserAccount* a, CommonData* data)
{
    client = c;
    db = database;
    account = a;
    commonData = data;
}

void AbstractWidgetPlugin::setToggleWidgets(QObject* a, QObject* b)
{
    toggleA = a;
    toggleB = b;
}
