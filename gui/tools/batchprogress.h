// The progress window of firmware updates of many modules: a line per
// module (its name, then waiting, the percent, done, or why it failed), an
// overall bar, and "Stop after the current modules". It has no parent and
// no modality: the main window stays there to read. While modules are
// written it does not close, neither by its close control nor by Escape.
#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class BatchProgress : public QDialog
{
public:
    static const char OBJECT_NAME[];  // the window's object name
    static const char STATE_NAME[];   // the object name of each module's state label

    // One line per module, named as given; all waiting.
    BatchProgress(const QStringList& modules, const QString& file);

    // The state text of module `index` ("waiting", "42 %", "done", ...);
    // `progress` 0..100 is its share of the overall bar.
    void set_state(int index, const QString& text, int progress);
    QString state(int index) const;

    // The stop button was clicked: it is disabled, its text says so.
    void show_stopping();
    // From here on the window may close (the updates have ended).
    void set_closable(bool closable) { mayClose = closable; }

    std::function<void()> stopRequested;

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void update_bar();

    QList<QLabel*> states;
    QList<int> shares;
    QProgressBar* bar = nullptr;
    QPushButton* stop = nullptr;
    bool mayClose = false;
};
