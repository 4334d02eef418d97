#include "screenshots.h"

#include "batchprogress.h"
#include "devicerows.h"
#include "mainwindow.h"
#include "scan.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>

namespace {

constexpr int SETTLE_MS = 300;          // for the window system to show what changed
constexpr int MARGIN = 8;               // around the pictured windows
constexpr int DIALOG_POLL_MS = 20;
constexpr int PROGRESS_SHOWN = 50;      // the bar is pictured once it has moved this far
constexpr int FIRMWARE_WAIT_MS = 15000;
constexpr int SCAN_WAIT_MS = 300000;    // the scan runs in its own threads; its end is awaited

// Runs the event loop until `done` holds or `ms` have passed.
bool wait_for(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, DIALOG_POLL_MS);
        QThread::msleep(5);
    }
    return true;
}

void settle()
{
    wait_for([] { return false; }, SETTLE_MS);
}

// Draws the window and the given top-level widgets (menus, dialogs) where
// they are on the screen, on the window's background, and saves the picture.
bool save_picture(QWidget& window, const QList<QWidget*>& above, const QString& path)
{
    QList<QWidget*> shown{&window};
    for (QWidget* w : above)
        if (w && w->isVisible())
            shown << w;
    QRect area;
    for (QWidget* w : shown)
        area |= w->geometry();
    area.adjust(-MARGIN, -MARGIN, MARGIN, MARGIN);

    QPixmap picture(area.size());
    picture.fill(window.palette().color(QPalette::Dark));
    QPainter painter(&picture);
    for (QWidget* w : shown)
        painter.drawPixmap(w->geometry().topLeft() - area.topLeft(), w->grab());
    painter.end();

    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!picture.save(absolute, "PNG")) {
        std::fprintf(stderr, "sondex-demo: cannot write %s\n", qPrintable(absolute));
        return false;
    }
    std::printf("Screenshot: %s\n", qPrintable(absolute));
    std::fflush(stdout);
    return true;
}

// The row button whose menu has the most entries; the first of them.
QToolButton* fullest_menu_button(MainWindow& window)
{
    QToolButton* best = nullptr;
    for (QToolButton* b : window.findChildren<QToolButton*>()) {
        if (b->menu() && (!best || b->menu()->actions().size() > best->menu()->actions().size()))
            best = b;
    }
    return best;
}

QAction* upgrade_action(MainWindow& window)
{
    for (QToolButton* b : window.findChildren<QToolButton*>())
        if (b->menu())
            for (QAction* a : b->menu()->actions())
                if (a->text() == QLatin1String("Upgrade firmware"))
                    return a;
    return nullptr;
}

bool picture_menu(MainWindow& window, const QString& path)
{
    QToolButton* button = fullest_menu_button(window);
    if (!button) {
        std::fprintf(stderr, "sondex-demo: no row with actions, so no menu to picture\n");
        return false;
    }
    window.findChild<QScrollArea*>()->ensureWidgetVisible(button);
    bool saved = false;
    // showMenu() runs the menu's own event loop until the menu closes.
    QTimer::singleShot(SETTLE_MS, &window, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        menu->setActiveAction(menu->actions().value(0));
        QCoreApplication::processEvents();
        saved = save_picture(window, {menu}, path);
        menu->close();
    });
    button->showMenu();
    return saved;
}

// Answers the update's dialogs: the file dialog with `file`, the question
// with Yes, the result with Ok (its text goes to `result`).
void answer_dialogs(const QString& file, QString* result)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit)
            return;
        std::printf("File dialog: %s\n", qPrintable(dialog->directory().absolutePath()));
        std::fflush(stdout);
        edit->setText(file);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edit, &press);
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
            yes->click();
        } else if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            *result = box->text();
            ok->click();
        }
    }
}

QProgressDialog* progress_dialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QProgressDialog*>(w))
            if (d->isVisible())
                return d;
    return nullptr;
}

bool picture_firmware_update(MainWindow& window, const QString& file, const QString& path)
{
    QAction* upgrade = upgrade_action(window);
    if (!upgrade) {
        std::fprintf(stderr, "sondex-demo: no row offers \"Upgrade firmware\"\n");
        return false;
    }
    QString result;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] { answer_dialogs(QFileInfo(file).absoluteFilePath(), &result); });
    poll.start(DIALOG_POLL_MS);
    // The slot asks for the file and the confirmation in modal dialogs,
    // which the timer answers, and returns once the loader runs.
    upgrade->trigger();
    if (!progress_dialog() && result.isEmpty()) {
        std::fprintf(stderr, "sondex-demo: \"Upgrade firmware\" showed no progress dialog\n");
        return false;
    }

    bool saved = false;
    QProgressDialog* dialog = nullptr;
    wait_for(
        [&] {
            dialog = progress_dialog();
            return !dialog || dialog->value() >= PROGRESS_SHOWN || !result.isEmpty();
        },
        FIRMWARE_WAIT_MS);
    if (dialog && result.isEmpty()) {
        // At one value of the bar, however far the loader has got: the same
        // picture on every run.
        dialog->setValue(PROGRESS_SHOWN);
        saved = save_picture(window, {dialog}, path);
    }
    else
        std::fprintf(stderr, "sondex-demo: the firmware update showed no progress%s%s\n",
                     result.isEmpty() ? "" : ": ", qPrintable(result));
    // Let the run end, so that no loader is left behind.
    if (wait_for([&] { return !result.isEmpty(); }, FIRMWARE_WAIT_MS)) {
        std::printf("Firmware update: %s\n", qPrintable(result));
        std::fflush(stdout);
    } else {
        std::fprintf(stderr, "sondex-demo: the firmware update did not end\n");
        saved = false;
    }
    settle();
    return saved;
}

BatchProgress* batch_window()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = dynamic_cast<BatchProgress*>(w))
            if (p->isVisible())
                return p;
    return nullptr;
}

// The entry "Upgrade all N NAME modules..." of the first row that offers
// it, as its menu shows it when opened.
QAction* upgrade_all_action()
{
    for (const QPointer<MyQToolButton>& b : rowButtons) {
        if (!b || !b->menu)
            continue;
        emit b->menu->aboutToShow();
        for (QAction* a : b->menu->actions())
            if (a->text().startsWith(QLatin1String("Upgrade all ")))
                return a;
        emit b->menu->aboutToHide();
    }
    return nullptr;
}

bool picture_batch_update(MainWindow& window, const QString& file, const QString& path)
{
    QAction* entry = upgrade_all_action();
    if (!entry) {
        std::fprintf(stderr, "sondex-demo: no row offers \"Upgrade all\"\n");
        return false;
    }
    QString result;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] { answer_dialogs(QFileInfo(file).absoluteFilePath(), &result); });
    poll.start(DIALOG_POLL_MS);
    entry->trigger();
    bool saved = false;
    BatchProgress* dialog = nullptr;
    wait_for(
        [&] {
            dialog = batch_window();
            return dialog || !result.isEmpty();
        },
        FIRMWARE_WAIT_MS);
    if (dialog && result.isEmpty()) {
        // Every line at one value, however far the loaders have got: the
        // same picture on every run.
        const int lines = dialog->findChildren<QLabel*>(QString::fromLatin1(BatchProgress::STATE_NAME)).size();
        for (int i = 0; i < lines; ++i)
            dialog->set_state(i, QString::number(PROGRESS_SHOWN) + QStringLiteral(" %"), PROGRESS_SHOWN);
        QCoreApplication::processEvents();
        saved = save_picture(window, {dialog}, path);
    } else {
        std::fprintf(stderr, "sondex-demo: the updates showed no progress%s%s\n", result.isEmpty() ? "" : ": ",
                     qPrintable(result));
    }
    if (wait_for([&] { return !result.isEmpty(); }, FIRMWARE_WAIT_MS)) {
        std::printf("Firmware updates: %s\n", qPrintable(QString(result).replace(QLatin1Char('\n'), QLatin1String(" / "))));
        std::fflush(stdout);
    } else {
        std::fprintf(stderr, "sondex-demo: the updates did not end\n");
        saved = false;
    }
    // The ports written are probed again.
    wait_for([&] { return false; }, SETTLE_MS);
    return saved;
}

void print_rows(MainWindow& window)
{
    auto* grid = qobject_cast<QGridLayout*>(window.findChild<QScrollArea*>()->widget()->layout());
    for (int row = 0; row < grid->rowCount(); ++row) {
        for (int column = 0; column < grid->columnCount(); ++column) {
            QLayoutItem* item = grid->itemAtPosition(row, column);
            QWidget* w = item ? item->widget() : nullptr;
            if (auto* label = qobject_cast<QLabel*>(w)) {
                std::printf("%s\n", qPrintable(label->text().trimmed()));
            } else if (auto* button = qobject_cast<QToolButton*>(w)) {
                QStringList entries;
                if (button->menu())
                    for (QAction* a : button->menu()->actions())
                        entries << a->text();
                std::printf("  [%s: %s]\n", qPrintable(button->accessibleName()),
                            qPrintable(entries.join(QStringLiteral("; "))));
            }
        }
    }
    std::fflush(stdout);
}

}  // namespace

int run_headless(MainWindow& window, const HeadlessRun& run)
{
    if (!run.dir.isEmpty() && !QDir().mkpath(run.dir)) {
        std::fprintf(stderr, "sondex-demo: cannot make %s\n", qPrintable(run.dir));
        return 1;
    }
    settle();
    bool ok = true;
    if (!run.dir.isEmpty())
        ok = save_picture(window, {}, QDir(run.dir).filePath(QStringLiteral("sondex-start.png")));
    QPushButton* scan = window.findChild<QPushButton*>();
    scan->click();  // pressed, released, clicked: the scan starts
    wait_for([] { return !scan_running(); }, SCAN_WAIT_MS);
    settle();
    if (run.printRows)
        print_rows(window);
    if (run.dir.isEmpty())
        return 0;

    const QDir out(run.dir);
    ok = save_picture(window, {}, out.filePath(QStringLiteral("sondex-scan.png"))) && ok;
    ok = picture_menu(window, out.filePath(QStringLiteral("sondex-menu.png"))) && ok;
    if (!run.firmware.isEmpty()) {
        ok = picture_firmware_update(window, run.firmware, out.filePath(QStringLiteral("sondex-firmware.png"))) && ok;
        ok = picture_batch_update(window, run.firmware, out.filePath(QStringLiteral("sondex-batch.png"))) && ok;
    }
    return ok ? 0 : 1;
}
