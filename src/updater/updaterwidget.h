#ifndef TRASVIO_UPDATERWIDGET_H
#define TRASVIO_UPDATERWIDGET_H

#include <QDialog>

namespace Ui {
class UpdaterWidget;
}

// The list of updates found: one row per update and the choice to download
// them ("Загрузить" accepts) and to download automatically from now on.
class UpdaterWidget : public QDialog
{
    Q_OBJECT
public:
    explicit UpdaterWidget(QWidget* parent = nullptr);
    ~UpdaterWidget() override;

    Ui::UpdaterWidget* ui;
};

#endif
