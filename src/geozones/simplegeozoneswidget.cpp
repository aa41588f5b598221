/*
 * Puts the geozone tree view under a search line and a checked-only switch; the switch is shown
 * only when the tree is checkable. Both filter through the tree's proxy: the search by a
 * case-insensitive expression, the switch by a function on each item's check state.
 */
#include "simplegeozoneswidget.h"
#include "applogging.h"

#include "ui_simplegeozoneswidget.h"

#include <QDebug>
#include <QRegExp>

SimpleGeozonesWidget::SimpleGeozonesWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::SimpleGeozonesWidget)
    , view(new SimpleGeozonesTreeView(this))
{
    ui->setupUi(this);
    ui->gridLayout->addWidget(view, 1, 0);
    ui->chBoxCheckedOnly->hide();
    connect(ui->edSearch, &QLineEdit::textChanged, this, &SimpleGeozonesWidget::onSearchChanged);
    connect(ui->chBoxCheckedOnly, &QCheckBox::toggled, this,
        &SimpleGeozonesWidget::onCheckedOnlyToggled);
}

SimpleGeozonesWidget::~SimpleGeozonesWidget()
{
    qCDebug(lcGeozones) << Q_FUNC_INFO;
    disconnect();
    delete ui;
}

void SimpleGeozonesWidget::setCheckable(bool checkable)
{
    view->model.setCheckable(checkable);
    ui->chBoxCheckedOnly->setVisible(checkable);
}

void SimpleGeozonesWidget::setDatabase(QSqlDatabase* db)
{
    m_db = db;
    view->model.setDatabase(db);
    view->reload(true);
}

// The checked-only filter is lifted during the reload. The rebuilt items start unchecked, so with
// the filter on they would be hidden, and setCheckedIds, which skips hidden items, would restore
// no checks.
void SimpleGeozonesWidget::reload(bool keepState)
{
    const bool checkedOnly = ui->chBoxCheckedOnly->isChecked();
    if (checkedOnly)
        ui->chBoxCheckedOnly->setChecked(false);
    view->reload(keepState);
    if (checkedOnly)
        ui->chBoxCheckedOnly->setChecked(true);
}

void SimpleGeozonesWidget::onSearchChanged(const QString& text)
{
    QRegExp expression(text, Qt::CaseInsensitive, QRegExp::RegExp);
    // A half-typed expression must not hide the whole tree.
    if (!expression.isValid())
        expression = QRegExp();
    view->model.setFilterRegExp(expression);
    // Expanding everything brings matches inside groups into sight.
    view->expandAll();
}

void SimpleGeozonesWidget::onCheckedOnlyToggled(bool on)
{
    if (on) {
        // Partly checked items (nonzero state) pass as well as checked ones.
        view->model.setFilterFunction(
            [](const StandardTreeItem* item) { return item->checkState(0) != 0; });
    } else {
        view->model.setFilterFunction(StandardTreeProxyModel::FilterFunction());
    }
}
