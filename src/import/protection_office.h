#pragma once

#include <QString>

class QIODevice;

/// Office documents locked by a password, recognised from a bounded read of
/// their compound-file structure before any office suite is started: the
/// suites either ask for the password where nobody sees it or fail with a
/// generic error.
namespace protection_office {

/// The message for such a document.
QString message();

/// Whether `chemin` is an encrypted office document: an encrypted Word, Excel
/// or PowerPoint file of today (a compound file holding "EncryptedPackage"),
/// a Word 97-2003 document with its FIB's encryption flag, an Excel 97-2003
/// workbook with a FILEPASS record, a PowerPoint 97-2003 presentation whose
/// "Current User" marks it encrypted, an OpenDocument file whose manifest
/// lists encryption data. False for anything else or unreadable.
/// Reads the header, the directory and a few sectors, never the whole file,
/// within one budget of steps however its chains loop; a stopped load thread
/// leaves through pont::Annulation.
bool protege_par_mot_de_passe(const QString &chemin);
/// The same on bytes already open for reading.
bool protege_par_mot_de_passe(QIODevice &octets);

/// Throws ErreurLecture with `message()` when the document is encrypted.
void refuser_si_protege(const QString &chemin);

} // namespace protection_office
