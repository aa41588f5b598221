#ifndef TRASVIO_ICONVIEWERBUTTON_H
#define TRASVIO_ICONVIEWERBUTTON_H

#include <QList>
#include <QPointer>
#include <QPushButton>

class IconViewerWidget;
class QDialog;
class QSqlDatabase;

// The icon picker button. Single mode shows the chosen icon and keeps its id
// in the property "iconId"; text mode picks any number of icons and shows
// how many. A click opens the icon viewer in a dialog of its own.
class IconViewerButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(int idIcon READ idIcon WRITE setIdIcon NOTIFY idIconChanged)
public:
    IconViewerButton(QWidget* parent, bool textMode);

    // Shows the icon `id` (its file is found by the id; `source` is kept for
    // callers that hold the cache's path) and makes it the chosen one.
    void setIcon(int id, const QString& source);
    void setIconIds(const QList<int>& ids);
    QList<int> iconIds() const { return m_iconIds; }
    int idIcon() const;
    void setIdIcon(int id);
    // The open viewer dialog, if any.
    QDialog* viewerDialog() const { return m_dialog; }

    QSqlDatabase* db = nullptr;

public slots:
    void onClicked();

signals:
    void idIconChanged();

private:
    void onSelected(const QList<int>& ids);

    bool m_textMode;
    QList<int> m_iconIds;
    QPointer<QDialog> m_dialog;
    QPointer<IconViewerWidget> m_viewer;
};

#endif
