#ifndef TRASVIO_ICONVIEWERWIDGET_H
#define TRASVIO_ICONVIEWERWIDGET_H

#include "configs.pb.h"

#include <QList>
#include <QWidget>

class IconViewerTableWidget;
class QListWidget;
class QPushButton;
class QSqlDatabase;

// The icon picker: icon groups on the left, the icon grid on the right, and
// in multi-select mode "Очистить" / "Применить" below.
class IconViewerWidget : public QWidget
{
    Q_OBJECT
public:
    IconViewerWidget(QSqlDatabase* db, QWidget* parent, bool multiSelect);

    void loadIcons();
    PBDevIcon iconById(int id) const;
    void setCurrentIcon(const int& id);
    void setSelectedIds(const QList<int>& ids);

    IconViewerTableWidget* table() const { return m_table; }
    QListWidget* groupList() const { return m_list; }

signals:
    void selected(QList<int> list);

private:
    void apply();
    void clearSelection();

    QSqlDatabase* m_db;
    bool m_multiSelect;
    QListWidget* m_list;
    QWidget* m_boxButtons;
    QPushButton* m_btnClear;
    QPushButton* m_btnOk;
    IconViewerTableWidget* m_table;
    PBDevIcons m_icons;
};

#endif
