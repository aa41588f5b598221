#ifndef TRASVIO_QMLBRAND_H
#define TRASVIO_QMLBRAND_H

class QQmlContext;

// The brand colours "brandColorA", "brandColorB", "brandColorC" and the base
// font size "fontSizeNormal" that every QML view of the program reads.
void setBrandContextProperties(QQmlContext* context);

#endif
