/*
 * Shows one cached object in the information dock. showDevice() clears the previous object and
 * fills the table model from object_info joined with its field names. It then lets
 * showDescription() add or remove the questionnaire page and showTitle() set the dock's title. The
 * model is reattached to the table view on each call and emptied by clear() and the destructor.
 */
#include "objects/objectinfowidget.h"
#include "applogging.h"
#include "ui_objectinfowidget.h"

#include "sqlquery.h"

#include <QCloseEvent>
#include <QDebug>
#include <QHeaderView>
#include <QSqlDatabase>

namespace {

// Fields that are not information for the operator's table: the
// questionnaire has its own page, the object's group is shown by the list,
// the others are the server's own bookkeeping.
const char HiddenFields[] = "3,22,23,27,28,29";

} // namespace

ObjectInfoWidget::ObjectInfoWidget(QWidget* parent)
    : QDockWidget(parent)
    , m_form(new Ui::ObjectInfoWidget)
{
    m_form->setupUi(this);
    QPalette white = palette();
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    m_form->tableView->horizontalHeader()->setStretchLastSection(true);
    // Compact rows; the style's minimum would otherwise win over the default.
    m_form->tableView->verticalHeader()->setMinimumSectionSize(19);
    m_form->tableView->verticalHeader()->setDefaultSectionSize(19);
    setMinimumHeight(200);
}

ObjectInfoWidget::~ObjectInfoWidget()
{
    qCDebug(lcObjects) << Q_FUNC_INFO;
    // The model is given an empty query first so that it drops the result it still holds before
    // the form is deleted.
    m_model.setQuery(QSqlQuery());
    delete m_form;
}

void ObjectInfoWidget::clear()
{
    m_model.setQuery(QSqlQuery());
    // clear() also drops the column headers, so a failed query leaves an empty table under the
    // title set here.
    m_model.clear();
    setWindowTitle(tr("Информация"));
    m_form->textView->clear();
}

void ObjectInfoWidget::showDevice(int idDev)
{
    clear();
    m_objectId = idDev;

    SqlQuery rows(m_database, QStringLiteral("ObjectInfoWidget"));
    rows.prepare(QStringLiteral("select name,value from object_info join object_info_fields "
                                "using (id_field) where id_dev=? and id_field not in (%1) "
                                "order by name")
                     .arg(QLatin1String(HiddenFields)));
    rows.addBindValue(idDev);
    if (rows.exec())
        m_model.setQuery(rows);
    m_form->tableView->setModel(&m_model);
    m_form->tableView->resizeColumnToContents(0);

    showDescription(idDev);
    showTitle(idDev);
}

void ObjectInfoWidget::showDescription(int idDev)
{
    SqlQuery query(m_database, QStringLiteral("ObjectInfoWidget"));
    query.prepare(
        QStringLiteral("select value from object_info where id_dev = ? and id_field = ?"));
    query.addBindValue(idDev);
    query.addBindValue(DescriptionField);
    QTabWidget* tabs = m_form->tabWidget;
    // indexOf() gives -1 while the page is removed, so the page is inserted only when missing and
    // removed only when present.
    const int page = tabs->indexOf(m_form->tabDescription);
    if (query.exec() && query.next()) {
        m_form->textView->setHtml(query.value(0).toString());
        if (page < 0)
            tabs->insertTab(1, m_form->tabDescription, tr("Анкета"));
    } else if (page >= 0) {
        tabs->removeTab(page);
    }
}

void ObjectInfoWidget::showTitle(int idDev)
{
    SqlQuery query(m_database, QStringLiteral("ObjectInfoWidget"));
    query.prepare(QStringLiteral("select name from device where id_dev = ?"));
    query.addBindValue(idDev);
    // With no device row the title stays the one clear() set; with a row, id 12 named Truck gives
    // "[12] Truck".
    if (query.exec() && query.next())
        setWindowTitle(QStringLiteral("[%1] %2").arg(idDev).arg(query.value(0).toString()));
}

void ObjectInfoWidget::closeEvent(QCloseEvent* event)
{
    // deleteLater() only schedules the deletion, so the dock still exists while the receivers of
    // finished() handle it.
    deleteLater();
    emit finished();
    QDockWidget::closeEvent(event);
}
