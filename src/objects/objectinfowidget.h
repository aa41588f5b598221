#ifndef TRASVIO_OBJECTINFOWIDGET_H
#define TRASVIO_OBJECTINFOWIDGET_H

#include <QDockWidget>
#include <QSqlQueryModel>

class QSqlDatabase;

namespace Ui {
class ObjectInfoWidget;
}

// The information dock: one object's information fields from the local cache
// as a table of names and values, and its questionnaire ("Анкета") as
// formatted text when it has one. The objects tab creates it on demand, gives
// it the cache connection and calls showDevice() for the object to show.
// Closing the dock deletes it. Reads the cache only; GUI thread only.
class ObjectInfoWidget : public QDockWidget
{
    Q_OBJECT
public:
    // The questionnaire field: shown as formatted text on its own page.
    static constexpr int DescriptionField = 22;

    explicit ObjectInfoWidget(QWidget* parent = nullptr);
    ~ObjectInfoWidget() override;

    void setDatabase(QSqlDatabase* db) { m_database = db; }
    int objectId() const { return m_objectId; }

public slots:
    void showDevice(int idDev);

signals:
    void finished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void clear();
    void showDescription(int idDev);
    void showTitle(int idDev);

    Ui::ObjectInfoWidget* m_form;
    QSqlDatabase* m_database = nullptr;
    int m_objectId = 0;
    QSqlQueryModel m_model;
};

#endif
