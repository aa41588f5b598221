/*
 * Keeps a bar of tabs whose pages have no content: each page holds a view state as compact JSON in
 * dynamic properties, and the one DevicesList shows whichever page is current. On each switch, the
 * outgoing page receives the list's current state (or a confirmed/undone change), then the
 * incoming page's state is parsed and applied, with its clause also emitted for the search dialog.
 * Clauses arriving from the dialog either fill the search tab, or mark a saved list as changed
 * with a trailing '*' while OldState keeps its last confirmed state. saveLists rewrites dev_lists
 * from the saved pages in tab order, and loadLists rebuilds the bar from it. m_previousIndex names
 * the page whose state the list currently shows, and is kept right through moves and removals.
 */
#include "objects/deviceslisttabs.h"
#include "applogging.h"

#include "modalbox.h"
#include "objects/deviceslist.h"
#include "sqlquery.h"

#include <QDebug>
#include <QJsonDocument>
#include <QTabBar>

namespace {
// Property keys on the pages: Type is the page kind, State the JSON bytes, Changed marks a saved
// list with unconfirmed edits, and OldState holds its confirmed State while Changed is set.
const char Type[] = "Type";
const char State[] = "State";
const char Changed[] = "Changed";
const char OldState[] = "OldState";
const QString Main = QStringLiteral("Main");
const QString Saved = QStringLiteral("Saved");
const QString Search = QStringLiteral("Search");
// These two titles are also refused as names in saveTab.
const QString MainTitle = QStringLiteral("Все");
const QString SearchTitle = QStringLiteral("Поиск");

QByteArray compact(const QJsonObject& state)
{
    return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

bool isChanged(const QWidget* page)
{
    // A null page counts as unchanged.
    return page && page->property(Changed).toBool();
}
} // namespace

DevicesListsTabWidget::DevicesListsTabWidget(QWidget* parent, DevicesList* list)
    : QTabWidget(parent)
    , m_list(list)
    , m_parentWidget(parent)
{
    setTabsClosable(true);
    setMovable(true);
    setDocumentMode(true);
    // The bar stays one tab high: pages have no content to show.
    setMaximumHeight(25);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(
        this, &QTabWidget::currentChanged, this, &DevicesListsTabWidget::onTabCurrentIndexChanged);
    connect(
        this, &QTabWidget::tabCloseRequested, this, &DevicesListsTabWidget::onTabCloseRequested);
    // A dragged tab keeps its page's index as the one to store into.
    connect(tabBar(), &QTabBar::tabMoved, this, [this](int from, int to) {
        // Example: with the previous page at 2, a tab moved from 1 to 3 shifts it left, since 1 <
        // 2 <= 3, and it becomes 1. A tab moved from 3 to 0 shifts it right to 3.
        if (m_previousIndex == from)
            m_previousIndex = to;
        else if (from < m_previousIndex && m_previousIndex <= to)
            --m_previousIndex;
        else if (to <= m_previousIndex && m_previousIndex < from)
            ++m_previousIndex;
    });
    // Here m_database is still null, because setDatabase is called after construction, so this
    // leaves only the Main page and the bar hidden.
    loadLists();
}

DevicesListsTabWidget::~DevicesListsTabWidget()
{
    // Saved lists are written on destruction too, with unconfirmed changes stored as their
    // OldState.
    saveLists();
}

QString DevicesListsTabWidget::pageType(const QWidget* page)
{
    return page ? page->property(Type).toString() : QString();
}

QWidget* DevicesListsTabWidget::addPage(const QString& type, const QString& text)
{
    auto* page = new QWidget(this);
    page->setProperty(Type, type);
    addTab(page, text);
    return page;
}

int DevicesListsTabWidget::indexOfType(const QString& type) const
{
    for (int i = 0; i < count(); ++i)
        if (pageType(widget(i)) == type)
            return i;
    return -1;
}

void DevicesListsTabWidget::removeAllTabs()
{
    // Emptying the bar switches no view and asks nothing.
    const QSignalBlocker blocker(this);
    while (count() > 0) {
        QWidget* page = widget(0);
        removeTab(0);
        delete page;
    }
    // No page is left, so no page can receive the outgoing state on the next switch.
    m_previousIndex = -1;
}

QString DevicesListsTabWidget::savedName(int index) const
{
    QString name = tabText(index);
    // The '*' is stripped only from a changed list. Example: "Trucks*" with Changed set gives
    // "Trucks", but a list saved under a name ending in '*' keeps it.
    if (isChanged(widget(index)) && name.endsWith(QLatin1Char('*')))
        name.chop(1);
    return name;
}

void DevicesListsTabWidget::loadLists()
{
    hide();
    removeAllTabs();
    addPage(Main, MainTitle);
    if (m_database && m_database->isOpen()) {
        SqlQuery query(m_database);
        // z holds the tab index written by saveLists, so lists come back in the order they stood.
        // Only name and state are read.
        if (query.exec(QStringLiteral("select id, name, state, z from dev_lists order by z"))) {
            while (query.next()) {
                QWidget* page = addPage(Saved, query.value(1).toString());
                page->setProperty(State, query.value(2).toByteArray());
            }
        }
    }
    // The bar is shown only when there is some page beyond Main.
    setVisible(count() > 1);
}

void DevicesListsTabWidget::reset()
{
    hide();
    removeAllTabs();
}

void DevicesListsTabWidget::onTabCurrentIndexChanged(int index)
{
    if (index < 0 || index >= count() || !m_list)
        return;
    // Read before anything switches: this is still the state of the previous page.
    const QJsonObject current = m_list->state();
    if (index != m_previousIndex) {
        // A previous index that no longer names a page is treated as no previous page.
        if (QWidget* previous = m_previousIndex >= 0 && m_previousIndex < count()
                ? widget(m_previousIndex)
                : nullptr) {
            if (isChanged(previous)) {
                const bool keep = ModalBox::question(m_parentWidget, QStringLiteral("Сохранение"),
                                      QStringLiteral("Сохранить изменения?"))
                    == QMessageBox::Yes;
                // Declining restores OldState. In both cases the mark is cleared and the '*'
                // removed from the tab text.
                if (!keep)
                    previous->setProperty(State, previous->property(OldState));
                previous->setProperty(OldState, QVariant());
                previous->setProperty(Changed, QVariant());
                QString text = tabText(m_previousIndex);
                if (text.endsWith(QLatin1Char('*')))
                    text.chop(1);
                setTabText(m_previousIndex, text);
                // Written at once: a lost connection resets the bar, and
                // a confirmed change must not go with it.
                if (keep)
                    saveLists();
            } else {
                // An unchanged page takes the list's whole current state, so what was changed on
                // it apart from the clause is kept for the next visit.
                previous->setProperty(State, compact(current));
            }
        }
        m_previousIndex = index;
    }
    QWidget* page = widget(index);
    const QByteArray stateText = page->property(State).toByteArray();
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(stateText, &error);
    QJsonObject state;
    // An empty State, as on Main or a fresh search tab, is no error: the null document yields an
    // empty object.
    if (!stateText.isEmpty() && (error.error != QJsonParseError::NoError || !document.isObject())) {
        // Applied as an empty state: the list shows everything.
        qCWarning(lcObjects) << "[Devices Lists] unreadable state of list" << tabText(index)
                             << error.errorString();
    } else {
        state = document.object();
    }
    // The clause is emitted before the state is applied, so the dialog shows the clause of the
    // list being opened.
    emit clauseChanged(state.value(QStringLiteral("Clause")).toObject());
    m_list->setState(state);
}

void DevicesListsTabWidget::onClauseChanged(const QJsonObject& obj)
{
    show();
    const QJsonObject state { { QStringLiteral("Clause"), obj } };
    QWidget* page = currentWidget();
    const QString type = pageType(page);
    if (type == Search) {
        page->setProperty(State, compact(state));
        m_list->setState(state);
    } else if (type == Saved) {
        // OldState is captured and '*' appended only on the first change, so later clauses do not
        // overwrite the confirmed state.
        if (!isChanged(page)) {
            page->setProperty(Changed, true);
            page->setProperty(OldState, page->property(State));
            setTabText(currentIndex(), tabText(currentIndex()) + QLatin1Char('*'));
        }
        // Every new clause replaces the pending one: confirming keeps the
        // clause the operator sees, not one shown before it.
        page->setProperty(State, compact(state));
        m_list->setState(state);
    } else {
        // On Main (or with no page) the clause goes to the search tab, created when missing.
        // Switching to it makes the handler store Main's current state into Main and then apply
        // the search state. When the search tab is already current there is no switch, so the
        // state is applied here.
        int search = indexOfType(Search);
        if (search < 0) {
            addPage(Search, SearchTitle);
            search = count() - 1;
        }
        widget(search)->setProperty(State, compact(state));
        if (currentIndex() == search)
            m_list->setState(state);
        else
            setCurrentIndex(search);
    }
}

void DevicesListsTabWidget::saveTab(const QString& name)
{
    // The titles of Main and of the search tab are refused as list names.
    if (name == MainTitle || name == SearchTitle) {
        ModalBox::warning(m_parentWidget, QStringLiteral("Ошибка"),
            QStringLiteral("Такое название не допустимо, выберите другое."));
        return;
    }
    QWidget* page = currentWidget();
    if (!page)
        return;
    const QVariant state = page->property(State);
    // An existing tab with that exact text receives the current page's state instead of a new list
    // being made.
    for (int i = 0; i < count(); ++i) {
        if (tabText(i) != name)
            continue;
        QWidget* target = widget(i);
        // The state goes in first: taking the search tab away may make the
        // named list current at once, and that switch applies its state.
        target->setProperty(State, state);
        if (pageType(page) == Search)
            removePage(currentIndex());
        setCurrentIndex(indexOf(target));
        // Written at once, like a confirmed change.
        saveLists();
        return;
    }
    // No match: the current page itself becomes a saved list under the name. When that page was
    // the search tab, addSearchTab then creates a fresh one.
    page->setProperty(Type, Saved);
    page->setProperty(Changed, QVariant());
    page->setProperty(OldState, QVariant());
    setTabText(currentIndex(), name);
    addSearchTab();
    saveLists();
}

void DevicesListsTabWidget::saveLists()
{
    if (!m_database)
        return;
    // The whole table is deleted and rewritten outside a transaction. If the delete fails, nothing
    // is written.
    SqlQuery remove(m_database);
    if (!remove.exec(QStringLiteral("delete from dev_lists")))
        return;
    for (int i = 0; i < count(); ++i) {
        QWidget* page = widget(i);
        if (pageType(page) != Saved)
            continue;
        // A list with unconfirmed changes is stored as it was confirmed
        // last, under its own name.
        const QVariant state = isChanged(page) ? page->property(OldState) : page->property(State);
        SqlQuery insert(m_database);
        insert.prepare(
            QStringLiteral("insert into dev_lists (id, name, state, z) values (?, ?, ?, ?);"));
        // id and z both take the tab index, Main included. Example: tabs Main, A, Search, B store
        // A as 1 and B as 3, and loadLists restores A before B.
        insert.addBindValue(i);
        insert.addBindValue(savedName(i));
        insert.addBindValue(state.toByteArray());
        insert.addBindValue(i);
        insert.exec();
    }
}

void DevicesListsTabWidget::onTabCloseRequested(int index)
{
    QWidget* page = widget(index);
    const QString type = pageType(page);
    // Main cannot be closed. A missing page is ignored.
    if (!page || type == Main)
        return;
    if (type == Saved) {
        // Only a saved list asks for confirmation before it goes, and its removal is written at
        // once. A search tab closes silently and closes the dialog through closeDialogSearch.
        if (ModalBox::question(m_parentWidget, QStringLiteral("Закрытие"),
                QStringLiteral("Закрыть список <b>%1</b>?").arg(savedName(index).toHtmlEscaped()))
            != QMessageBox::Yes)
            return;
        removePage(index);
        saveLists();
        return;
    }
    removePage(index);
    emit closeDialogSearch();
}

void DevicesListsTabWidget::addSearchTab()
{
    // At most one search tab exists.
    if (indexOfType(Search) >= 0)
        return;
    addPage(Search, SearchTitle);
    show();
}

void DevicesListsTabWidget::removeSearchTab()
{
    const int index = indexOfType(Search);
    if (index >= 0)
        removePage(index);
}

void DevicesListsTabWidget::removePage(int index)
{
    // The indexes are put right before the bar switches to another tab, so
    // that the switch stores no state into the wrong page.
    if (m_previousIndex == index)
        m_previousIndex = -1;
    else if (m_previousIndex > index)
        --m_previousIndex;
    QWidget* page = widget(index);
    removeTab(index);
    // The page is deleted later, from the event loop.
    page->deleteLater();
}

void DevicesListsTabWidget::tabRemoved(int index)
{
    QTabWidget::tabRemoved(index);
    // Only Main left (or nothing): the bar hides.
    if (count() <= 1)
        hide();
}
