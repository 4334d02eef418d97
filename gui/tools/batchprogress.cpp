/*
 * Shows a batch of updates as one state line per module above an overall bar and a stop button.
 * The constructor fills states and shares in step, so one index serves both; set_state changes
 * that pair and has the bar redrawn from the sum of the shares. The stop button stops nothing
 * itself: it calls stopRequested, whose owner answers with show_stopping.
 */
#include "batchprogress.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

const char BatchProgress::OBJECT_NAME[] = "batchProgress";
const char BatchProgress::STATE_NAME[] = "batchState";

namespace {

// Lines beyond this many scroll.
constexpr int LINES_SHOWN = 12;

QLabel* plain_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Names and the loader's words: never read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

BatchProgress::BatchProgress(const QStringList& modules, const QString& file)
{
    setObjectName(QString::fromLatin1(OBJECT_NAME));
    setWindowTitle(QStringLiteral("Updating firmware"));
    auto* layout = new QVBoxLayout(this);
    // The file's name; its whole path in the tooltip (the question gave it).
    QLabel* title = plain_label(QStringLiteral("Updating firmware with ") + QFileInfo(file).fileName() + QStringLiteral("..."), this);
    title->setToolTip(QDir::toNativeSeparators(file).toHtmlEscaped());
    layout->addWidget(title);

    auto* lines = new QWidget;
    auto* grid = new QGridLayout(lines);
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(16);
    for (int i = 0; i < modules.size(); ++i) {
        grid->addWidget(plain_label(modules[i], lines), i, 0);
        QLabel* state = plain_label(QStringLiteral("waiting"), lines);
        state->setObjectName(QString::fromLatin1(STATE_NAME));
        grid->addWidget(state, i, 1);
        states << state;
        shares << 0;
    }
    auto* area = new QScrollArea(this);
    area->setWidget(lines);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The average row height, with qMax keeping an empty list from dividing by zero. For 20
    // modules and a hint of 400 it is 20, so the area asks for at least 12 * 20 + 4 = 244 pixels.
    const int lineHeight = lines->sizeHint().height() / qMax(1, modules.size());
    area->setMinimumWidth(lines->sizeHint().width() + 24);
    area->setMinimumHeight(qMin(modules.size(), LINES_SHOWN) * lineHeight + 4);
    layout->addWidget(area, 1);

    bar = new QProgressBar(this);
    // Each module is worth 100 steps. At least one module is assumed, because a range of 0 to 0
    // would turn the bar into a busy indicator.
    bar->setRange(0, 100 * qMax(1, static_cast<int>(modules.size())));
    bar->setValue(0);
    bar->setFormat(QStringLiteral("%p%"));
    layout->addWidget(bar);

    stop = new QPushButton(QStringLiteral("Stop after the current modules"), this);
    // Push buttons in a QDialog are auto-default, so Return could otherwise press this one.
    stop->setAutoDefault(false);
    layout->addWidget(stop, 0, Qt::AlignRight);
    // The callback is looked up at the click, since it can only be set after construction.
    connect(stop, &QPushButton::clicked, this, [this] {
        if (stopRequested)
            stopRequested();
    });
    adjustSize();
}

void BatchProgress::set_state(int index, const QString& text, int progress)
{
    if (index < 0 || index >= states.size())
        return;
    states[index]->setText(text);
    // Clamped, so that no module can add more than its own 100 steps to the bar.
    shares[index] = qBound(0, progress, 100);
    update_bar();
}

QString BatchProgress::state(int index) const
{
    return index >= 0 && index < states.size() ? states[index]->text() : QString();
}

void BatchProgress::show_stopping()
{
    stop->setEnabled(false);
    stop->setText(QStringLiteral("Stopping after the current modules..."));
}

void BatchProgress::update_bar()
{
    // With three modules at 100, 50 and 0 the sum is 150 of 300, shown as 50%.
    int sum = 0;
    for (int s : shares)
        sum += s;
    bar->setValue(sum);
}

// Escape reaches a dialog through reject and not through closeEvent, so both check mayClose.
void BatchProgress::reject()
{
    if (mayClose)
        QDialog::reject();
}

void BatchProgress::closeEvent(QCloseEvent* event)
{
    // Until set_closable(true) even a close() from the program itself is ignored here.
    if (mayClose)
        QDialog::closeEvent(event);
    else
        event->ignore();
}
