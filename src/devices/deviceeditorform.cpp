/*
 * Builds the device editor's widgets on the given dialog in code, names each one, and keeps the
 * ones the dialog works with in public members. The dialog gets a tab widget with general, info
 * and description tabs. The general tab holds a tool box whose object, extra-parameter and
 * terminal pages are filled with grid layouts. On the terminal page each value row pairs a
 * read-only mirror label with its editor. A bottom row holds the admin-mode box and the save and
 * close buttons.
 */
#include "deviceeditorform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBox>
#include <QVBoxLayout>

namespace {
// Sets the object name and hands back the same pointer, so creation, naming and assignment fit in
// one expression.
template<typename T>
T* named(T* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

// Shared spacing and margins for the form's outer layouts.
void tightLayout(QLayout* layout)
{
    layout->setSpacing(4);
    layout->setContentsMargins(3, 3, 3, 3);
}
} // namespace

QGridLayout* DeviceEditorForm::newGrid(QWidget* page)
{
    // Passing the page to the constructor installs the grid as that page's layout.
    auto* grid = new QGridLayout(page);
    tightLayout(grid);
    return grid;
}

QLabel* DeviceEditorForm::newLabel(const QString& name, const QString& text, QWidget* parent)
{
    return named(new QLabel(text, parent), name);
}

QLabel* DeviceEditorForm::newMirror(const QString& name, QWidget* parent)
{
    // Mirror labels start empty; the minimum height keeps the row's height while the label has no
    // text.
    QLabel* label = newLabel(name, QString(), parent);
    label->setMinimumHeight(22);
    // The text can be selected and copied, and links in it can be reached by mouse or keyboard.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
        | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return label;
}

DeviceEditorForm::DeviceEditorForm(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("DialogDeviceEditor"));
    dialog->resize(350, 380);
    dialog->setWindowTitle(QStringLiteral("Dialog"));
    auto* main = new QVBoxLayout(dialog);
    tightLayout(main);

    tabWidget = named(new QTabWidget(dialog), QStringLiteral("tabWidget"));
    // The tab pages are created without a parent; addTab reparents them into the tab widget.
    tabGeneric = named(new QWidget, QStringLiteral("tabGeneric"));
    tabInfo = named(new QWidget, QStringLiteral("tabInfo"));
    tabDescription = named(new QWidget, QStringLiteral("tabDescription"));
    tabWidget->addTab(tabGeneric, QStringLiteral("Основное"));
    tabWidget->addTab(tabInfo, QStringLiteral("Информация"));
    tabWidget->addTab(tabDescription, QStringLiteral("Анкета"));
    tabWidget->setCurrentIndex(0);
    main->addWidget(tabWidget);

    auto* genericLayout = new QVBoxLayout(tabGeneric);
    tightLayout(genericLayout);
    toolBox = named(new QToolBox(tabGeneric), QStringLiteral("toolBox"));
    genericLayout->addWidget(toolBox);
    pageObject = named(new QWidget, QStringLiteral("pageObject"));
    pageParams = named(new QWidget, QStringLiteral("pageParams"));
    pageDevice = named(new QWidget, QStringLiteral("pageDevice"));
    toolBox->addItem(pageObject, QStringLiteral("Объект"));
    toolBox->addItem(pageParams, QStringLiteral("Доп. параметры"));
    toolBox->addItem(pageDevice, QStringLiteral("Терминал"));
    toolBox->setCurrentIndex(0);

    // Object: group, name, icon.
    QGridLayout* object = newGrid(pageObject);
    QLabel* groupLabel = newLabel(QStringLiteral("label_2"), QStringLiteral("Группа"), pageObject);
    // This label's minimum width fixes the object grid's label column; the profile label on the
    // terminal page gets the same 105.
    groupLabel->setMinimumWidth(105);
    object->addWidget(groupLabel, 0, 0);
    cmBoxDeviceGroup = named(new QComboBox(pageObject), QStringLiteral("cmBoxDeviceGroup"));
    object->addWidget(cmBoxDeviceGroup, 0, 1);
    object->addWidget(newLabel(QStringLiteral("label"), QStringLiteral("Название"), pageObject), 1, 0);
    edDeviceName = named(new QLineEdit(pageObject), QStringLiteral("edDeviceName"));
    edDeviceName->setPlaceholderText(QStringLiteral("Введите название"));
    object->addWidget(edDeviceName, 1, 1);
    object->addWidget(
        newLabel(QStringLiteral("label_19"), QStringLiteral("Пиктограмма"), pageObject), 2, 0);
    // The icon layout is created empty and without a parent; addLayout adopts it into the grid at
    // row 2.
    ltDeviceIcon = new QVBoxLayout;
    ltDeviceIcon->setObjectName(QStringLiteral("ltDeviceIcon"));
    ltDeviceIcon->setSpacing(0);
    object->addLayout(ltDeviceIcon, 2, 1);
    // An expanding spacer in the last row pushes the rows above it to the top of the page.
    object->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0);

    // The extra-parameter page only gets an empty layout here.
    auto* params = new QVBoxLayout(pageParams);
    tightLayout(params);

    // Terminal: type, identifier, SIM cards as labels or editors, profile.
    QGridLayout* device = newGrid(pageDevice);
    // Puts the caption in column 0, and in column 1 the mirror label and the editor side by side
    // with no gap. It writes the new label into `mirror` and returns the pair layout so a row can
    // add more to it.
    auto mirrorRow = [&](int row, const QString& labelName, const QString& caption,
                         QLabel*& mirror, const QString& mirrorName, QWidget* editor) {
        device->addWidget(newLabel(labelName, caption, pageDevice), row, 0);
        auto* pair = new QHBoxLayout;
        pair->setSpacing(0);
        mirror = newMirror(mirrorName, pageDevice);
        pair->addWidget(mirror);
        pair->addWidget(editor);
        device->addLayout(pair, row, 1);
        return pair;
    };
    cmBoxDeviceType = named(new QComboBox(pageDevice), QStringLiteral("cmBoxDeviceType"));
    cmBoxDeviceType->setFixedWidth(140);
    QHBoxLayout* typeRow = mirrorRow(0, QStringLiteral("label_3"), QStringLiteral("Тип"),
        lbDeviceType, QStringLiteral("lbDeviceType"), cmBoxDeviceType);
    // The type row ends in a spacer so the fixed-width combo box stays at the left.
    typeRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    edDeviceSerial = named(new QLineEdit(pageDevice), QStringLiteral("edDeviceSerial"));
    mirrorRow(1, QStringLiteral("label_4"), QStringLiteral("Идентификатор"), lbDeviceSerial,
        QStringLiteral("lbDeviceSerial"), edDeviceSerial);
    edDeviceSim0 = named(new QLineEdit(pageDevice), QStringLiteral("edDeviceSim0"));
    mirrorRow(2, QStringLiteral("label_5"), QStringLiteral("Сим-карта 1"), lbDeviceSim0,
        QStringLiteral("lbDeviceSim0"), edDeviceSim0);
    edDeviceSim1 = named(new QLineEdit(pageDevice), QStringLiteral("edDeviceSim1"));
    mirrorRow(3, QStringLiteral("label_6"), QStringLiteral("Сим-карта 2"), lbDeviceSim1,
        QStringLiteral("lbDeviceSim1"), edDeviceSim1);
    QLabel* profileLabel = newLabel(
        QStringLiteral("lbDeviceParkingConfig"), QStringLiteral("Фильтр координат"), pageDevice);
    profileLabel->setMinimumWidth(105);
    device->addWidget(profileLabel, 4, 0);
    cmBoxDeviceParkingConfig =
        named(new QComboBox(pageDevice), QStringLiteral("cmBoxDeviceParkingConfig"));
    cmBoxDeviceParkingConfig->setMinimumWidth(140);
    device->addWidget(cmBoxDeviceParkingConfig, 4, 1);
    device->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 5, 0);

    // The info tab only gets an empty layout here.
    auto* info = new QVBoxLayout(tabInfo);
    tightLayout(info);
    auto* description = new QVBoxLayout(tabDescription);
    tightLayout(description);
    tEdDeviceDescription =
        named(new QTextEdit(tabDescription), QStringLiteral("tEdDeviceDescription"));
    description->addWidget(tEdDeviceDescription);

    auto* bottom = new QHBoxLayout;
    tightLayout(bottom);
    // The bottom row sits under the tab widget in the main layout: the admin-mode box on the left,
    // a spacer, then the two buttons capped at 80 px.
    chBoxAdminMode = named(
        new QCheckBox(QStringLiteral("Режим администратора"), dialog), QStringLiteral("chBoxAdminMode"));
    bottom->addWidget(chBoxAdminMode);
    bottom->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnSave = named(new QPushButton(QStringLiteral("Сохранить"), dialog), QStringLiteral("btnSave"));
    btnSave->setMaximumWidth(80);
    bottom->addWidget(btnSave);
    btnClose = named(new QPushButton(QStringLiteral("Закрыть"), dialog), QStringLiteral("btnClose"));
    btnClose->setMaximumWidth(80);
    bottom->addWidget(btnClose);
    main->addLayout(bottom);
}
