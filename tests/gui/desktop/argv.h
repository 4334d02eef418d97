// The argument vector of "sondex" called with some arguments, for the
// functions that read the command line before Qt starts.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

class Argv
{
public:
    explicit Argv(const QStringList& args)
    {
        bytes.push_back(QByteArrayLiteral("sondex"));
        for (const QString& a : args)
            bytes.push_back(a.toUtf8());
        for (const QByteArray& b : bytes)
            pointers.push_back(b.constData());
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(bytes.size()); }
    const char* const* argv() const { return pointers.data(); }

private:
    std::vector<QByteArray> bytes;
    std::vector<const char*> pointers;
};
