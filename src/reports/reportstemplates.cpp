// Report templates: reading the template folders, choosing a template and
// the template's own controls with their saved values.
#include "reports/reportstab.h"
#include "reports/templatefiles.h"
#include "applogging.h"
#include "ui_pagereports.h"

#include "settingskeys.h"
#include "app/datadirectory.h"

#include <QCheckBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QStringList>

namespace {

const QString kName = QStringLiteral("name");
const QString kFileName = QStringLiteral("fileName");
const QString kControls = QStringLiteral("controls");
const QString kId = QStringLiteral("id");
const QString kValue = QStringLiteral("value");

// Returns an empty array when there are no settings, when the text does not parse, or when it is
// not an array. Each element is {"fileName", "controls": [{"id", "value"}]}.
QJsonArray readConfigsArray(const QSettings* settings)
{
    if (!settings)
        return {};
    const QString text
        = readSetting(*settings, QString::fromLatin1(SettingsKeys::ReportsConfigs), QString())
              .toString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return {};
    return doc.array();
}

} // namespace

QString ReportsTab::currentTemplateFile() const
{
    // Empty when no template is chosen, since currentTemplate is then an empty object.
    return currentTemplate.value(kFileName).toString();
}

void ReportsTab::loadTemplates()
{
    ui->cmBoxReportTemplates->clear();
    templates.clear();
    // With no report program, the list stays empty, so the page shows no templates.
    if (!QFileInfo::exists(reporterPath)) {
        qCDebug(lcReports) << "[ReportsTab] no report program at" << reporterPath;
        emit reportsAvailable(false);
        return;
    }
    emit reportsAvailable(true);
    // templates is filled before the items are added. Adding the first item makes the combo box
    // signal index 0, and the handler looks that index up in templates.
    templates = ReportTemplates::readAll();
    for (const QJsonObject& t : qAsConst(templates))
        ui->cmBoxReportTemplates->addItem(t.value(kName).toString());
    // Keeps the template whose file matches the current one. When there is none, the first
    // template is chosen.
    selectTemplate(currentTemplateFile());
}

void ReportsTab::selectTemplate(const QString& fileName)
{
    // Matches on the file path, not the title, because titles can carry a " (1)" suffix.
    for (int i = 0; i < templates.size(); ++i) {
        if (templates.at(i).value(kFileName).toString() == fileName) {
            onReportTemplatesIndexChanged(i);
            return;
        }
    }
    // Index 0 is out of range when the list is empty. The handler then hides the report controls.
    onReportTemplatesIndexChanged(0);
}

void ReportsTab::onReportTemplatesIndexChanged(int index)
{
    saveReportConfigs();
    if (customControls) {
        // Deleting the group box's children deletes the old form layout with its widgets. Clearing
        // customControls makes configValues return nothing until controls are built again.
        qDeleteAll(ui->grBoxExtraControls->children());
        customControls = nullptr;
        ui->grBoxExtraControls->hide();
    }
    // Index -1, which the combo box reports when cleared, and an empty list both land here and
    // hide everything a report needs.
    if (index < 0 || index >= templates.size()) {
        currentTemplate = QJsonObject();
        ui->grBoxRepTimeOptions->hide();
        ui->grBoxDataPartition->hide();
        ui->rBtnFormatLM->setEnabled(false);
        ui->rBtnFormatXLS->setEnabled(false);
        ui->rBtnFormatPDF->setEnabled(false);
        ui->btnRepCreate->hide();
        return;
    }
    currentTemplate = templates.at(index);
    ui->grBoxRepTimeOptions->show();
    // The template's "monthly" flag shows the month picker, and its "dutyList" flag shows the
    // partition group.
    ui->cmBoxReportMonth->setVisible(currentTemplate.value(QStringLiteral("monthly")).toBool());
    ui->grBoxDataPartition->setVisible(currentTemplate.value(QStringLiteral("dutyList")).toBool());

    const QJsonArray formats = currentTemplate.value(QStringLiteral("formats")).toArray();
    // A "formats" array enables exactly the listed buttons. Without one, LM and PDF are always on
    // and XLS follows "xlsExport". The checked button is not changed.
    if (!formats.isEmpty()) {
        ui->rBtnFormatLM->setEnabled(formats.contains(QStringLiteral("lm")));
        ui->rBtnFormatPDF->setEnabled(formats.contains(QStringLiteral("pdf")));
        ui->rBtnFormatXLS->setEnabled(formats.contains(QStringLiteral("xls")));
    } else {
        ui->rBtnFormatLM->setEnabled(true);
        ui->rBtnFormatPDF->setEnabled(true);
        ui->rBtnFormatXLS->setEnabled(currentTemplate.value(QStringLiteral("xlsExport")).toBool());
    }
    ui->grBoxGeozones->setVisible(currentTemplate.value(QStringLiteral("geozones")).toBool());
    const QJsonValue controls = currentTemplate.value(kControls);
    if (controls.isArray())
        buildCustomControls(controls.toArray());
    ui->btnRepCreate->show();
    // Makes the handler run once more for the same index when the combo box
    // was elsewhere; that rebuilds the same controls.
    ui->cmBoxReportTemplates->setCurrentIndex(index);
}

// The group box must have no layout when this runs. onReportTemplatesIndexChanged deletes the
// previous one first, and setLayout would not replace an existing layout.
void ReportsTab::buildCustomControls(const QJsonArray& controls)
{
    qCDebug(lcReports) << "Template has custom controls, count:" << controls.size();
    const QJsonObject saved = readReportConfigs();
    customControls = new QFormLayout;
    ui->grBoxExtraControls->setLayout(customControls);
    ui->grBoxExtraControls->show();
    const QJsonValue savedControls = saved.value(kControls);

    for (const QJsonValue& element : controls) {
        const QJsonObject control = element.toObject();
        // Every key is a string; anything else reads as empty.
        const QString type = control.value(QStringLiteral("type")).toString();
        const QString name = control.value(kName).toString();
        const QString id = control.value(kId).toString();
        QString value = control.value(QStringLiteral("default")).toString();
        // A saved value with the same id overrides "default". For example, default "60" and saved
        // {"id": "speed", "value": "80"} give 80.
        if (savedControls.isArray()) {
            for (const QJsonValue& entry : savedControls.toArray()) {
                if (entry.toObject().value(kId).toString() == id) {
                    value = entry.toObject().value(kValue).toString();
                    break;
                }
            }
        }
        // Limits are applied only when their key exists. Otherwise the widget keeps its own range.
        const bool hasMin = control.contains(QStringLiteral("min"));
        const bool hasMax = control.contains(QStringLiteral("max"));
        const QString min = control.value(QStringLiteral("min")).toString();
        const QString max = control.value(QStringLiteral("max")).toString();

        QWidget* widget = nullptr;
        if (type == QLatin1String("lineedit")) {
            widget = new QLineEdit(value);
        } else if (type == QLatin1String("checkbox")) {
            auto* box = new QCheckBox;
            // Only the exact text "true" checks the box.
            box->setChecked(value == QLatin1String("true"));
            widget = box;
        } else if (type == QLatin1String("spinbox")) {
            auto* box = new QSpinBox;
            if (hasMin)
                box->setMinimum(min.toInt());
            if (hasMax)
                box->setMaximum(max.toInt());
            box->setValue(value.toInt());
            widget = box;
        } else if (type == QLatin1String("spinboxd")) {
            auto* box = new QDoubleSpinBox;
            if (hasMin)
                box->setMinimum(min.toDouble());
            if (hasMax)
                box->setMaximum(max.toDouble());
            box->setValue(value.toDouble());
            widget = box;
        } else {
            // A control of an unknown type gets no row, so configValues never reports it.
            qCDebug(lcReports) << "Unknown control type" << type;
            continue;
        }
        // This property is the only link configValues uses to pair a widget with its id.
        widget->setProperty("id", id);
        customControls->addRow(new QLabel(name), widget);
    }
}

QJsonArray ReportsTab::configValues() const
{
    QJsonArray values;
    if (!customControls)
        return values;
    // Rows whose field holds no widget, or a widget without an id, are skipped.
    for (int row = 0; row < customControls->rowCount(); ++row) {
        QLayoutItem* item = customControls->itemAt(row, QFormLayout::FieldRole);
        QWidget* widget = item ? item->widget() : nullptr;
        if (!widget)
            continue;
        const QString id = widget->property("id").toString();
        if (id.isEmpty())
            continue;
        QString value;
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            value = edit->text();
        else if (auto* box = qobject_cast<QCheckBox*>(widget))
            value = box->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
        else if (auto* spin = qobject_cast<QSpinBox*>(widget))
            value = QString::number(spin->value());
        else if (auto* spinD = qobject_cast<QDoubleSpinBox*>(widget))
            value = QString::number(spinD->value(), 'f', 6);
        else
            qCDebug(lcReports) << "Unknown custom control type"
                               << widget->metaObject()->className();
        // An empty value is not stored, so an emptied line edit shows its default at the next
        // build.
        if (!value.isEmpty())
            values.append(QJsonObject { { kId, id }, { kValue, value } });
    }
    return values;
}

QJsonObject ReportsTab::readReportConfigs() const
{
    const QString fileName = currentTemplateFile();
    for (const QJsonValue& entry : readConfigsArray(settings)) {
        // The first entry for the current file wins. With no match, the result is an empty object
        // and the defaults apply.
        if (entry.toObject().value(kFileName).toString() == fileName)
            return entry.toObject();
    }
    return {};
}

void ReportsTab::saveReportConfigs()
{
    if (!settings)
        return;
    const QJsonArray values = configValues();
    // With no controls, or no non-empty values, nothing is written and the template's earlier
    // entry stays.
    if (values.isEmpty())
        return;
    QJsonArray configs = readConfigsArray(settings);
    const QString fileName = currentTemplateFile();
    // Removes the template's old entry and appends the new one at the end, so each file keeps a
    // single entry.
    for (int i = 0; i < configs.size(); ++i) {
        if (configs.at(i).toObject().value(kFileName).toString() == fileName) {
            configs.removeAt(i);
            break;
        }
    }
    configs.append(QJsonObject { { kFileName, fileName }, { kControls, values } });
    writeSetting(*settings, QString::fromLatin1(SettingsKeys::ReportsConfigs),
        QString::fromUtf8(QJsonDocument(configs).toJson(QJsonDocument::Compact)));
}
