#ifndef TRASVIO_DEVICESLISTTABS_H
#define TRASVIO_DEVICESLISTTABS_H

#include <QJsonObject>
#include <QTabWidget>

class DevicesList;
class QSqlDatabase;

// The thin bar above the objects list with the main view "Все", the saved
// lists (a search clause with its view state, kept in the cache table
// dev_lists) and at most one unsaved search tab "Поиск". Pages carry no
// widgets: each holds its view's state in dynamic properties, and switching
// tabs hands that state to the one objects list. GUI thread only.
class DevicesListsTabWidget : public QTabWidget
{
    Q_OBJECT
public:
    DevicesListsTabWidget(QWidget* parent, DevicesList* list);
    ~DevicesListsTabWidget() override;

    void setDatabase(QSqlDatabase* db) { m_database = db; }
    void loadLists();
    void addSearchTab();
    void saveLists();

    // For tests and the objects tab: the page's kind ("Main", "Saved", "Search").
    static QString pageType(const QWidget* page);

public slots:
    void reset();
    void onClauseChanged(const QJsonObject& obj);
    void saveTab(const QString& name);
    void removeSearchTab();
    void onTabCloseRequested(int index);
    void onTabCurrentIndexChanged(int index);

signals:
    void clauseChanged(const QJsonObject& obj);
    void closeDialogSearch();

protected:
    void tabRemoved(int index) override;

private:
    QWidget* addPage(const QString& type, const QString& text);
    int indexOfType(const QString& type) const;
    void removeAllTabs();
    void removePage(int index);
    // The saved list's name without the mark of unsaved changes.
    QString savedName(int index) const;

    DevicesList* m_list;
    QWidget* m_parentWidget;
    int m_previousIndex = -1;
    QSqlDatabase* m_database = nullptr;
};

#endif
