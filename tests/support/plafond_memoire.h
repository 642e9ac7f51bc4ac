#pragma once

#include <QFile>
#include <QRegularExpression>

#include <malloc.h>
#include <sys/resource.h>

/// Caps the process's address space at what it uses now plus `marge` bytes,
/// until `lever` or the end of its scope: the next large allocation, on any
/// thread, fails the way an exhausted memory does. Linux and glibc.
class PlafondMemoire
{
public:
    explicit PlafondMemoire(qint64 marge)
    {
        // Free memory the allocator still holds would otherwise serve what should fail.
        malloc_trim(0);
        getrlimit(RLIMIT_AS, &avant_);
        rlimit plafond = avant_;
        plafond.rlim_cur = rlim_t(utilise() + marge);
        actif_ = utilise() > 0 && setrlimit(RLIMIT_AS, &plafond) == 0;
    }
    ~PlafondMemoire() { lever(); }
    PlafondMemoire(const PlafondMemoire &) = delete;
    PlafondMemoire &operator=(const PlafondMemoire &) = delete;

    bool actif() const { return actif_; }

    void lever()
    {
        if (actif_)
            setrlimit(RLIMIT_AS, &avant_);
        actif_ = false;
    }

    /// The address space in use, bytes (VmSize); 0 when unknown.
    static qint64 utilise()
    {
        QFile etat(QStringLiteral("/proc/self/status"));
        if (!etat.open(QIODevice::ReadOnly))
            return 0;
        const auto m = QRegularExpression(QStringLiteral("VmSize:\\s*(\\d+) kB")).match(QString::fromLatin1(etat.readAll()));
        return m.hasMatch() ? m.captured(1).toLongLong() * 1024 : 0;
    }

private:
    rlimit avant_{};
    bool actif_ = false;
};
