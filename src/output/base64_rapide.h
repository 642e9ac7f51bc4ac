#pragma once

#include <QByteArray>

/// Standard Base64 with padding at memory speed: a layout file is mostly
/// this text, over a gigabyte for a few dozen photos.
namespace base64_rapide {

QByteArray encoder(const QByteArray &octets);
/// The same into `texte`, whose memory is used again.
void encoder(const QByteArray &octets, QByteArray &texte);

/// Decodes text as it streams in, so that only the decoded bytes are ever
/// held; any character outside the alphabet, or a misplaced '=', makes it fail.
class Decodeur
{
public:
    /// `tampon`: a buffer to fill again, its memory already mapped.
    explicit Decodeur(QByteArray tampon = {}) : sortie_(std::move(tampon)) {}

    void ajouter(const char *texte, qsizetype n);

    /// The decoded bytes; empty when the text was not Base64.
    QByteArray fin();

private:
    void reserver(qsizetype n);
    void un(char ch);

    QByteArray sortie_;
    qsizetype taille_ = 0;
    quint32 acc_ = 0;
    int attente_ = 0;
    int egal_ = 0;
    bool faux_ = false;
};

} // namespace base64_rapide
