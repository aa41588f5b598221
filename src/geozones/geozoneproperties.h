#ifndef TRASVIO_GEOZONEPROPERTIES_H
#define TRASVIO_GEOZONEPROPERTIES_H

#include "geozones.pb.h"

#include <QWidget>
#include <string>

class GeoZonesClient;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;

// The property form of the geozone being edited: every widget writes its own
// field of the geozone message at once, and the message is compared with the
// snapshot taken when it was shown to tell whether there is anything to save.
class GeozoneProperties : public QWidget
{
    Q_OBJECT
public:
    enum NoticeBit { Notice = 1, Alarm = 2, Mail = 4 };

    explicit GeozoneProperties(GeoZonesClient* client, QWidget* parent = nullptr);
    void setClient(GeoZonesClient* client) { m_client = client; }

    // Shows `geozone` (which carries an id) and takes the snapshot.
    void fillForm(const PBGeozone& geozone);
    // Whether the geozone differs from the snapshot; emits `modifiedChecked`.
    bool checkModified();
    // The geozone as it stands has been saved: it becomes the snapshot.
    void markSaved();
    static QString linksText(int count);

    PBGeozone* geozone() { return &m_geozone; }
    QGridLayout* grid() const { return m_grid; }

signals:
    // After each check of a geozone with an id: save and cancel follow it.
    void modifiedChecked(bool modified);

public slots:
    void onBtnGroupClicked();
    void onBtnLinksClicked();

private:
    void buildForm();
    QCheckBox* addNoticeBox(QGridLayout* grid, const QString& name, const QString& text, int row,
        int column, bool entry, NoticeBit bit);
    // Widget changes made by fillForm itself are not edits.
    bool editing() const { return !m_filling; }

    GeoZonesClient* m_client;
    PBGeozone m_geozone;
    std::string m_snapshot;
    bool m_filling = false;

    QGridLayout* m_grid = nullptr;
    QLabel* m_title = nullptr;
    QLineEdit* m_name = nullptr;
    QPushButton* m_group = nullptr;
    QPushButton* m_edit = nullptr;
    QCheckBox* m_active = nullptr;
    QCheckBox* m_address = nullptr;
    QCheckBox* m_border = nullptr;
    QTimeEdit* m_minDuration = nullptr;
    QSpinBox* m_z = nullptr;
    QPushButton* m_links = nullptr;
    QList<QCheckBox*> m_noticeIn;
    QList<QCheckBox*> m_noticeOut;
    QLineEdit* m_mail = nullptr;
};

#endif
