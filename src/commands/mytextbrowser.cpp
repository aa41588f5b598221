/*
 * Emits a clicked link's target as an integer object id instead of following it.
 */
#include "mytextbrowser.h"

MyTextBrowser::MyTextBrowser(QWidget* parent)
    : QTextBrowser(parent)
{
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this,
        [this](const QUrl& link) { emit linkClicked(QVariant(link.toString().toInt())); });
}
