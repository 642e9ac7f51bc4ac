#pragma once

#include "app/config.h"
#include "options/imprimante_options.h"

#include <QDialog>
#include <QList>
#include <QString>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QVBoxLayout;

namespace options {
class ApercuDegrade;
class LigneCouleur;
class PastilleDegrade;
} // namespace options

/// The program's settings in four tabs. Nothing reaches the settings before
/// "✔  Enregistrer", except the printer's installation and removal and the
/// converter paths of an imported file, which act at once.
class OptionsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit OptionsDialog(QWidget *parent = nullptr,
                           options::ActionsImprimante imprimante = options::ActionsImprimante::du_systeme());

    /// Where the dialog's own file boxes open: the typed usual folder when it
    /// exists (before it is saved), else the settings' start folder.
    QString _depart(const QString &nom = QString()) const;

    /// The eighteen saved keys as the controls hold them, in the saved form.
    config::Json valeurs() const;
    /// The exported settings file for what the dialog shows now.
    config::Json configuration_exportee() const;
    /// The background kind of the checked choice, "integre" when none is.
    QString source_fond() const;

    /// Writes the controls into the settings, saves, applies the look again, closes.
    void enregistrer();
    void exporter();
    void importer();
    /// Applies an imported settings object, step by step; throws
    /// std::runtime_error on a font size that is no whole number, the steps
    /// before it staying done.
    void appliquer_import(const config::Json &importe);

    void installer_driver();
    void desinstaller_driver();
    void rafraichir_etat();

private:
    // Building (onglets_options.cpp).
    QWidget *onglet_chemins();
    QWidget *onglet_interface();
    QWidget *bloc_fond(QVBoxLayout *colonne, const char *nom, const QString &texte, int id);
    QWidget *onglet_qualite();
    QWidget *onglet_driver();
    QWidget *barre_bas();

    void charger();
    void choisir_dossier();
    void choisir_lecteur();
    void choisir_image();
    void activer_blocs();
    void rafraichir_degrade();
    void rafraichir_apercu();
    void reinitialiser_degrade();

    options::ActionsImprimante imprimante_;

    QLineEdit *dossier_ = nullptr;
    QLineEdit *lecteur_ = nullptr;
    QCheckBox *ouvrir_apres_ = nullptr;

    QButtonGroup *fonds_ = nullptr;
    QList<QWidget *> blocs_;
    options::LigneCouleur *scene_bg_ = nullptr;
    options::PastilleDegrade *deg1_ = nullptr;
    options::PastilleDegrade *deg2_ = nullptr;
    QComboBox *sens_ = nullptr;
    options::ApercuDegrade *apercu_degrade_ = nullptr;
    QLineEdit *image_ = nullptr;
    QComboBox *mode_ = nullptr;
    options::LigneCouleur *paper_bg_ = nullptr;
    options::LigneCouleur *titlebar_ = nullptr;
    QFontComboBox *police_ = nullptr;
    QSpinBox *taille_ = nullptr;
    options::LigneCouleur *couleur_msg_ = nullptr;
    QLabel *apercu_msg_ = nullptr;

    QComboBox *qualite_ = nullptr;

    QCheckBox *rogner_ = nullptr;
    QCheckBox *reunir_ = nullptr;
    QLabel *etat_ = nullptr;
    QPushButton *installer_ = nullptr;
    QPushButton *desinstaller_ = nullptr;
};
