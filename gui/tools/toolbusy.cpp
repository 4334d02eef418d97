#include "toolbusy.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

const char ToolBusyDialog::OBJECT_NAME[] = "toolBusyDialog";

ToolBusyDialog::ToolBusyDialog(const QString& text)
{
    setObjectName(QString::fromLatin1(OBJECT_NAME));
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    // A range of 0..0 shows a busy bar that moves by itself.
    auto* bar = new QProgressBar(this);
    bar->setRange(0, 0);
    layout->addWidget(bar);
    auto* stop = new QPushButton(QStringLiteral("Stop"), this);
    stop->setAutoDefault(false);
    layout->addWidget(stop, 0, Qt::AlignRight);
    connect(stop, &QPushButton::clicked, this, [this] { reject(); });
    // Its own size, before the owner places it.
    adjustSize();
}

void ToolBusyDialog::reject()
{
    if (stopRequested)
        stopRequested();
}
