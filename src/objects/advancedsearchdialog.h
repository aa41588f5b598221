#ifndef TRASVIO_ADVANCEDSEARCHDIALOG_H
#define TRASVIO_ADVANCEDSEARCHDIALOG_H

#include "devices/infofieldswidget.h"
#include "objects/simpledeviceslist.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

class IconViewerButton;
class QSqlDatabase;

namespace Ui {
class DialogAdvancedSearch;
}

// The advanced search: narrows the objects list by groups and objects, name,
// identifier, SIM number, information values, object types and icons. It
// turns its form into a search clause (see searchclause.h for the keys and
// the "SQL" where-clause), emits the clause 1000 ms after the last edit,
// loads a clause back into the form, and asks for the names under which the
// list tabs save a search.
//
// The objects tab creates it (parent: the main window), calls setDatabase,
// reset and loadClause, shows it, and listens to clauseChanged and
// clauseSave. Non-modal tool window; deletes itself when finished.
class DialogAdvancedSearch : public QDialog
{
    Q_OBJECT
public:
    // The save menu's entries.
    enum SaveKind { SaveConditions = 0, SaveResult = 1 };

    explicit DialogAdvancedSearch(QWidget* parent = nullptr);
    ~DialogAdvancedSearch() override;

    void setDatabase(QSqlDatabase* db);
    // The ids of the objects that `where` selects, in the cache's order;
    // empty without a database or a condition.
    QJsonArray findDevices(const QString& where);

    QJsonObject clause() const { return m_clause; }
    QMenu* saveMenu() { return &m_saveMenu; }
    // For tests: the pause after the last edit before the search runs.
    void setSearchDelay(int ms) { m_searchTimer.setInterval(ms); }
    int searchDelay() const { return m_searchTimer.interval(); }
    bool isSearchPending() const { return m_searchTimer.isActive(); }

public slots:
    void reset();
    void loadClause(const QJsonObject& obj);
    void doSearch();
    void onMenuSaveClicked(QAction* act);
    void onSearchEdited();

signals:
    void clauseChanged(const QJsonObject& obj);
    void clauseSave(const QString& name);

private:
    void wireForm();
    void clearForm();
    void toggleTypeRow(const QModelIndex& index);
    void checkGroups(QList<int> ids);
    void saveResult();
    QString askName(const QString& title);

    Ui::DialogAdvancedSearch* m_form;
    QSqlDatabase* m_database = nullptr;
    IconViewerButton* m_iconButton;
    InfoFieldsWidget m_infoFields;
    QMenu m_saveMenu;
    QJsonObject m_clause;
    QTimer m_searchTimer;
    bool m_loading = true;
    SimpleDevicesListWidget m_devicesTree;
    QPushButton m_groupButton;
};

#endif
