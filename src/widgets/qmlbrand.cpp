/*
 * Sets the brand colours and base font size as properties of a QML context, visible to QML loaded
 * under it.
 */
#include "qmlbrand.h"

#include <QQmlContext>

void setBrandContextProperties(QQmlContext* context)
{
    context->setContextProperty(QStringLiteral("fontSizeNormal"), 8);
    context->setContextProperty(QStringLiteral("brandColorA"), QStringLiteral("#0C457D"));
    context->setContextProperty(QStringLiteral("brandColorB"), QStringLiteral("#E8702A"));
    context->setContextProperty(QStringLiteral("brandColorC"), QStringLiteral("#4169E1"));
}
