// The modal busy dialog of a blocking tool run (the CAN ID change, the I2C
// address setting): a text, a moving bar and a Stop button. The window
// behind it keeps painting. Stop, Escape and the dialog's close control all
// ask the owner to stop; the dialog never closes itself.
#pragma once

#include <QDialog>

#include <functional>

class ToolBusyDialog : public QDialog
{
public:
    // The object name by which the dialog can be told from the boxes.
    static const char OBJECT_NAME[];

    explicit ToolBusyDialog(const QString& text);

    // Called when the user asks to stop the tool.
    std::function<void()> stopRequested;

    void reject() override;
};
