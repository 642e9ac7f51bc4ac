#pragma once

#include <QString>

class QIODevice;
class QPdfDocument;

/// PDF files that need a password to open: the user is asked for it through
/// the interface-thread bridge, three tries at most.
namespace mot_de_passe_pdf {

inline constexpr int ESSAIS = 3;

/// The error line's message of a PDF left locked.
QString message_protege();

/// Called once `document` failed to load from `octets` (the file `chemin`'s
/// bytes) for want of a password: asks for it until the document opens; the
/// document then holds the password. Throws ErreurLecture(message_protege())
/// when the user cancels, after three wrong tries, or at once when nobody can answer.
void deverrouiller(QPdfDocument &document, const QString &chemin, QIODevice &octets);

} // namespace mot_de_passe_pdf
