#ifndef TRASVIO_INFOTABLEVIEW_H
#define TRASVIO_INFOTABLEVIEW_H

#include "infotablekeydelegate.h"
#include "widgets/mytablebuttondelegate.h"

#include <QStandardItemModel>
#include <QTableView>
#include <QVariantMap>

// The information table: field, value and a delete button per row. Editable
// tables end with an "add row" whose field combo turns it into a real row.
class InfoTableView : public QTableView
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap infoMap READ infoMap WRITE setInfoMap NOTIFY infoMapChanged)
public:
    enum Column { KeyColumn = 0, ValueColumn = 1, DeleteColumn = 2 };

    explicit InfoTableView(QWidget* parent = nullptr);
    ~InfoTableView() override;

    void addRow(int idField, const QString& value);
    void addEmptyRow();
    void setInfoFields(const InfoFieldList& fields);
    void setReadOnly(bool readOnly);
    void setSearchMode(bool searchMode);
    bool isReadOnly() const { return m_readOnly; }

    QVariantMap infoMap() const { return m_infoMap; }
    void setInfoMap(const QVariantMap& map);

    QStandardItemModel* infoModel() { return &m_model; }
    // The row's field id (0 for the add row) and its trimmed value.
    int keyId(int row) const;
    QString valueText(int row) const;
    QString keyText(int row) const;
    void removeAllRows();

signals:
    void infoMapChanged();

public slots:
    void onItemChanged(QStandardItem* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QStandardItem* newDeleteItem(bool withButton) const;
    void appendAddRow();
    bool isAddRow(int row) const;
    void listen(bool on);
    void rebuildInfoMap();

    QStandardItemModel m_model;
    InfoTableKeyDelegate m_keyDelegate;
    MyTableButtonDelegate m_buttonDelegate;
    QVariantMap m_infoMap;
    InfoFieldList m_fields;
    bool m_readOnly = true;
    bool m_searchMode = false;
    bool m_editPending = false;
};

#endif
