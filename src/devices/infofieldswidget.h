#ifndef TRASVIO_INFOFIELDSWIDGET_H
#define TRASVIO_INFOFIELDSWIDGET_H

#include "configs.pb.h"
#include "device.pb.h"

#include <QWidget>

class InfoTableView;

// Editor of an object's information rows (field and value pairs); also the
// condition table of the advanced search in search mode.
class InfoFieldsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit InfoFieldsWidget(QWidget* parent = nullptr);
    ~InfoFieldsWidget() override;

    void setInfoFields(const PBInfoFields& fields);
    void addInfoRow(const PBDeviceInfoRow& row);
    void addEmptyRow();
    void clear();
    void setReadOnly(bool readOnly);
    void setSearchMode(bool searchMode);

    // The complete rows (a field and a non-blank value), in table order.
    PBDeviceInfoRows infoRows() const;
    // Appends to `changes` what turns `old` into the table: changed rows with
    // their server id, added rows without one, removals as a bare field id.
    bool compareInfoRowsChanges(const PBDeviceInfoRows& old, PBDeviceInfoRows& changes) const;

    InfoTableView* table() const { return m_table; }

private:
    InfoTableView* m_table;
};

#endif
