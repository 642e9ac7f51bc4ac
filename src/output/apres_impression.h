#pragma once

#include <QDialog>
#include <QList>
#include <QString>

/// One large choice button of a door dialog, with its explanation line.
struct Porte {
    QString libelle;
    QString explication;
    int code;
    bool principale;
};

/// A modal window of two to four doors; `demander()` returns the chosen code.
class ApresImpressionDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int SAUVER = 1;
    static constexpr int NOUVEAU = 2;
    static constexpr int QUITTER = 3;
    static constexpr int ANNULER = 4;
    static constexpr int PDF = 5;
    static constexpr int IMPRIMANTE = 6;
    static constexpr int REVENIR = 7;

    /// The after-print doors.
    static const QList<Porte> &PORTES_IMPRESSION();

    explicit ApresImpressionDialog(QWidget *parent = nullptr,
                                   const QString &titre_fenetre = QStringLiteral("Impression lancée"),
                                   const QString &titre = QStringLiteral("🖨️   Impression lancée"),
                                   const QString &sous_titre = QStringLiteral("Que faire maintenant ?"),
                                   const QList<Porte> &portes = PORTES_IMPRESSION(),
                                   int code_defaut = NOUVEAU);

    /// Shows the dialog modally; closing it by its cross or Escape gives the default code.
    int demander();
    int code() const { return code_; }

private:
    void ajouter_porte(class QVBoxLayout *colonne, const Porte &porte, bool derniere);

    int code_;
};

/// The destination doors: a PDF written by Velinor, or the computer's printers.
const QList<Porte> &PORTES_DESTINATION();
/// The doors offered when leaving the workshop with unsaved work.
const QList<Porte> &PORTES_SORTIE();

/// PDF, IMPRIMANTE or ANNULER.
int demander_destination(QWidget *parent);
/// SAUVER, QUITTER or ANNULER.
int demander_avant_de_quitter(QWidget *parent);
