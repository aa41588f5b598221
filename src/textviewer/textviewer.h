#ifndef TRASVIO_TEXTVIEWER_H
#define TRASVIO_TEXTVIEWER_H

#include <QDialog>

namespace Ui {
class TextViewer;
}

// Read-only window over one text or HTML file (the change log, for one).
// Not modal; deletes itself when closed.
class TextViewer : public QDialog
{
    Q_OBJECT
public:
    explicit TextViewer(QWidget* parent = nullptr);
    ~TextViewer() override;

    // Fills the view from the file; false when it is missing or unreadable,
    // in which case the view keeps what it showed.
    bool loadFile(const QString& path);

private:
    Ui::TextViewer* ui;
};

#endif
