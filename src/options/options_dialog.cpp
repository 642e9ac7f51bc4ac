#include "options_dialog.h"

#include "app/theme.h"
#include "chrome/apparence.h"
#include "options/ligne_couleur.h"
#include "options/reglages.h"
#include "chrome/barre_titre.h"
#include "chrome/memoire_fenetres.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include "chrome/boites_fichiers.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

using config::Json;

namespace {

QString style_options()
{
    QString s = QStringLiteral(
        "QTabWidget::pane { background: %BG_WIN%; border: none; border-top: 1px solid %BORDER_COL%; }\n"
        "QTabWidget > QWidget, QScrollArea, QScrollArea > QWidget > QWidget { background: %BG_WIN%; }\n"
        "QTabBar::tab { background: %TOOLBAR_BG%; color: #8a92aa; padding: 8px 22px; "
        "font-family: \"%FONT_UI%\"; font-size: 9pt; }\n"
        "QTabBar::tab:selected { background: #7a1a2e; color: #f0d0d8; font-weight: bold; }\n"
        "QTabBar::tab:hover:!selected { color: %ACCENT%; }\n"
        "#barreBasOptions { background: %TOOLBAR_BG%; border-top: 1px solid %BORDER_COL%; }\n"
        "QLabel[role=\"section\"] { color: %FG%; font-family: \"%FONT_UI%\"; font-size: 12pt; "
        "font-weight: bold; background: transparent; }\n"
        "QLabel[role=\"aide\"] { color: %FG_DISCRET%; font-family: \"%FONT_UI%\"; font-size: 8pt; "
        "background: transparent; }\n"
        "QLabel[role=\"sous\"] { color: #8a92aa; font-family: \"%FONT_UI%\"; font-size: 9pt; "
        "background: transparent; }\n"
        "QComboBox { background: %BG_EDITOR%; color: %FG%; border: 1px solid %BORDER_COL%; "
        "border-radius: 3px; padding: 3px 8px; font-size: 9pt; }\n"
        "QComboBox QAbstractItemView { background: #0c0e12; color: %FG%; selection-background-color: #1c2855; }\n"
        "QRadioButton, QCheckBox { color: %FG%; font-family: \"%FONT_UI%\"; background: transparent; }\n"
        "QRadioButton { font-size: 10pt; }\n"
        "QCheckBox { font-size: 9pt; }\n"
        "QRadioButton:disabled, QCheckBox:disabled, QComboBox:disabled { color: %FG_GRISE%; }\n");
    // The 14 × 14 indicators and the greyed looks come from the application's style.
    const std::pair<const char *, const char *> couleurs[] = {
        {"%BG_WIN%", theme::BG_WIN},       {"%BORDER_COL%", theme::BORDER_COL}, {"%TOOLBAR_BG%", theme::TOOLBAR_BG},
        {"%FONT_UI%", theme::FONT_UI},     {"%ACCENT%", theme::ACCENT},         {"%FG%", theme::FG},
        {"%FG_DISCRET%", theme::FG_DISCRET}, {"%BG_EDITOR%", theme::BG_EDITOR}, {"%FG_GRISE%", theme::FG_GRISE},
    };
    for (const auto &[nom, valeur] : couleurs)
        s.replace(QLatin1String(nom), QLatin1String(valeur));
    return s;
}

QString texte_de(const char *cle)
{
    return config::texte(config::lire(cle)).trimmed();
}

QString message_de(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

OptionsDialog::OptionsDialog(QWidget *parent, options::ActionsImprimante imprimante)
    : QDialog(parent), imprimante_(std::move(imprimante))
{
    setWindowTitle(QStringLiteral("Options — Velinor"));
    setMinimumWidth(600);
    resize(680, 700);
    setModal(true);
    setStyleSheet(style_options());

    auto *onglets = new QTabWidget;
    onglets->setObjectName(QStringLiteral("onglets"));
    onglets->addTab(onglet_chemins(), QStringLiteral("🗂  Chemins"));
    onglets->addTab(onglet_interface(), QStringLiteral("🎨  Interface"));
    onglets->addTab(onglet_qualite(), QStringLiteral("🖨  Qualité"));
    onglets->addTab(onglet_driver(), QStringLiteral("🧩  Driver"));

    auto *colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);
    colonne->addWidget(onglets, 1);
    colonne->addWidget(barre_bas());

    charger();
    rafraichir_etat();
    barre_titre::poser_cadre(this, false, false);
    memoire_fenetres::retenir(this, QStringLiteral("options"));
}

void OptionsDialog::charger()
{
    dossier_->setText(config::get_dossier_referent());
    lecteur_->setText(config::get_lecteur_pdf());
    ouvrir_apres_->setChecked(config::get_ouvrir_pdf_apres());
    rogner_->setChecked(config::get_driver_rogner_blanc());
    reunir_->setChecked(config::get_reunir_impressions());

    scene_bg_->set_texte(texte_de("scene_bg"));
    deg1_->set_texte(texte_de("scene_bg_deg1"), QColor(QLatin1String(theme::SCENE_BG)));
    QString fin = texte_de("scene_bg_deg2");
    if (fin.isEmpty())
        fin = texte_de("scene_bg2");
    deg2_->set_texte(fin, QColor(QLatin1String(config::SCENE_BG2)));
    const bool horizontal = texte_de("scene_bg_sens").startsWith(QLatin1Char('h'), Qt::CaseInsensitive);
    sens_->setCurrentIndex(horizontal ? 1 : 0);
    image_->setText(texte_de("scene_bg_image"));
    mode_->setCurrentIndex(std::max(0, mode_->findText(texte_de("scene_bg_mode"))));
    paper_bg_->set_texte(texte_de("paper_bg"));
    titlebar_->set_texte(apparence::couleur_titlebar());

    const apparence::PoliceMessages police = apparence::police_messages();
    police_->setCurrentFont(QFont(police.famille));
    taille_->setValue(police.taille);
    couleur_msg_->set_texte(police.couleur);

    const QString source = config::get_source_fond();
    for (int id = 0; id < 4; ++id)
        if (source == QLatin1String(config::FONDS[id]))
            fonds_->button(id)->setChecked(true);
    qualite_->setCurrentIndex(options::choix_qualite(config::get_render_dpi()));

    activer_blocs();
    rafraichir_degrade();
    rafraichir_apercu();
}

QString OptionsDialog::_depart(const QString &nom) const
{
    const QString dossier = dossier_->text().trimmed();
    if (dossier.isEmpty() || !QFileInfo(dossier).isDir())
        return config::depart_fichier_pour("configuration", nom);
    return nom.isEmpty() ? dossier : QDir(dossier).filePath(nom);
}

QString OptionsDialog::source_fond() const
{
    const int id = fonds_->checkedId();
    return QLatin1String(id >= 0 && id < 4 ? config::FONDS[id] : config::FOND_INTEGRE);
}

Json OptionsDialog::valeurs() const
{
    const int i = qualite_->currentIndex();
    const int ppp = i >= 0 && i < options::QUALITES().size() ? options::QUALITES()[i].ppp
                                                             : config::DEFAULT_RENDER_DPI;
    Json v = Json::object();
    v["dossier_referent"] = dossier_->text().trimmed().toStdString();
    v["lecteur_pdf"] = lecteur_->text().trimmed().toStdString();
    v["ouvrir_pdf_apres"] = ouvrir_apres_->isChecked();
    v["scene_bg_source"] = source_fond().toStdString();
    v["scene_bg"] = scene_bg_->valeur().toStdString();
    v["scene_bg_deg1"] = deg1_->valeur().toStdString();
    v["scene_bg_deg2"] = deg2_->valeur().toStdString();
    v["scene_bg_sens"] = sens_->currentText().toStdString();
    v["scene_bg_image"] = image_->text().trimmed().toStdString();
    v["scene_bg_mode"] = mode_->currentText().toStdString();
    v["paper_bg"] = paper_bg_->valeur().toStdString();
    v["titlebar_color"] = titlebar_->valeur().toStdString();
    v["msg_font"] = police_->currentFont().family().toStdString();
    v["msg_font_size"] = taille_->value();
    v["msg_font_color"] = couleur_msg_->valeur().toStdString();
    v["render_dpi"] = ppp;
    v["driver_rogner_blanc"] = rogner_->isChecked();
    v["reunir_impressions"] = reunir_->isChecked();
    return v;
}

Json OptionsDialog::configuration_exportee() const
{
    const Json v = valeurs();
    Json e = Json::object();
    e["convertisseurs"] = options::chemins_convertisseurs();
    for (const char *cle : {"dossier_referent", "scene_bg", "paper_bg", "scene_bg_source", "scene_bg_deg1",
                            "scene_bg_deg2", "scene_bg_sens", "scene_bg_image", "scene_bg_mode", "render_dpi",
                            "driver_rogner_blanc", "reunir_impressions", "titlebar_color", "msg_font", "msg_font_size",
                            "msg_font_color"})
        e[cle] = v.at(cle);
    return e;
}

void OptionsDialog::enregistrer()
{
    const Json v = valeurs();
    config::modifier([&v](Json &reglages) {
        for (auto it = v.begin(); it != v.end(); ++it)
            reglages[it.key()] = it.value();
    });
    const bool ecrit = config::enregistrer();
    apparence::appliquer_style(qApp);
    apparence::reappliquer_titlebar();
    barre_titre::recolorer_tout();
    if (!ecrit) {
        // The new values already rule this session; the dialog stays open so the user can retry.
        QMessageBox::critical(this, QStringLiteral("Erreur"),
                              QStringLiteral("Impossible d'enregistrer la configuration dans :\n")
                                  + QDir::toNativeSeparators(config::chemin_config()));
        return;
    }
    accept();
}

void OptionsDialog::exporter()
{
    const QString chemin =
        boites_fichiers::enregistrer(this, QStringLiteral("Exporter la configuration"),
                                     _depart(QStringLiteral("velinor_config.json")),
                                     QStringLiteral("Fichier JSON (*.json)"));
    if (chemin.isEmpty())
        return;
    config::retenir_dossier("configuration", chemin);
    try {
        options::ecrire_fichier_json(chemin, configuration_exportee());
    } catch (const std::exception &e) {
        QMessageBox::critical(this, QStringLiteral("Erreur"),
                              QStringLiteral("Impossible d'exporter :\n") + message_de(e));
        return;
    }
    QMessageBox::information(this, QStringLiteral("Export"), QStringLiteral("Configuration exportée avec succès."));
}

void OptionsDialog::importer()
{
    const QString chemin = boites_fichiers::ouvrir(this, QStringLiteral("Importer une configuration"),
                                                        _depart(), QStringLiteral("Fichier JSON (*.json)"));
    if (chemin.isEmpty())
        return;
    config::retenir_dossier("configuration", chemin);
    try {
        appliquer_import(options::lire_fichier_json(chemin));
    } catch (const std::exception &e) {
        QMessageBox::critical(this, QStringLiteral("Erreur"),
                              QStringLiteral("Impossible d'importer :\n") + message_de(e));
        return;
    }
    QMessageBox::information(this, QStringLiteral("Import"),
                             QStringLiteral("Configuration importée.\nCliquez sur Enregistrer pour l'appliquer."));
}

void OptionsDialog::appliquer_import(const Json &importe)
{
    options::importer_convertisseurs(importe);
    auto valeur = [&importe](const char *cle) -> const Json * {
        auto it = importe.find(cle);
        return it == importe.end() ? nullptr : &*it;
    };
    long long n = 0;
    if (const Json *v = valeur("dossier_referent"))
        dossier_->setText(config::texte(*v));
    if (const Json *v = valeur("render_dpi"); v && config::entier(*v, n))
        qualite_->setCurrentIndex(options::choix_qualite(n));
    if (const Json *v = valeur("driver_rogner_blanc"))
        rogner_->setChecked(config::vrai(*v));
    if (const Json *v = valeur("reunir_impressions"))
        reunir_->setChecked(config::vrai(*v));
    if (const Json *v = valeur("titlebar_color"); v && !config::texte(*v).trimmed().isEmpty())
        titlebar_->set_texte(config::texte(*v).trimmed());
    if (const Json *v = valeur("msg_font"); v && !config::texte(*v).trimmed().isEmpty())
        police_->setCurrentFont(QFont(config::texte(*v).trimmed()));
    if (const Json *v = valeur("msg_font_size"); v && config::vrai(*v)) {
        if (!config::entier(*v, n))
            throw std::runtime_error("la taille de police « msg_font_size » n'est pas un nombre entier.");
        taille_->setValue(int(std::clamp<long long>(n, taille_->minimum(), taille_->maximum())));
    }
    if (const Json *v = valeur("msg_font_color"); v && !config::texte(*v).trimmed().isEmpty())
        couleur_msg_->set_texte(config::texte(*v).trimmed());
    rafraichir_apercu();
}

void OptionsDialog::choisir_dossier()
{
    const QString texte = dossier_->text().trimmed();
    const QString dossier = boites_fichiers::dossier(
        this, QStringLiteral("Choisir le dossier référent"), texte.isEmpty() ? config::depart_fichier() : texte);
    if (!dossier.isEmpty())
        dossier_->setText(QDir::toNativeSeparators(dossier));
}

void OptionsDialog::choisir_lecteur()
{
    const QString texte = lecteur_->text().trimmed();
    const QString chemin = boites_fichiers::ouvrir(this, QStringLiteral("Choisir le lecteur PDF"),
                                                        texte.isEmpty() ? _depart() : texte,
#ifdef Q_OS_WIN
                                                        QStringLiteral("Programmes (*.exe);;Tous les fichiers (*)"));
#else
                                                        QStringLiteral("Tous les fichiers (*)"));
#endif
    if (!chemin.isEmpty())
        lecteur_->setText(QDir::toNativeSeparators(chemin));
}

void OptionsDialog::choisir_image()
{
    const QString chemin = boites_fichiers::ouvrir(
        this, QStringLiteral("Choisir une image de fond"), _depart(),
        QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp *.tif *.tiff)"));
    if (chemin.isEmpty())
        return;
    image_->setText(QDir::toNativeSeparators(chemin));
    fonds_->button(3)->setChecked(true);
}

void OptionsDialog::activer_blocs()
{
    for (int id = 0; id < blocs_.size(); ++id) {
        const bool actif = fonds_->checkedId() == id;
        if (id != 3) {
            blocs_[id]->setEnabled(actif);
            continue;
        }
        // Choosing a picture is itself a way to pick this background: its
        // "Parcourir…" stays at hand while another background is checked.
        for (QWidget *w : blocs_[id]->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->objectName() != QLatin1String("parcourir_image"))
                w->setEnabled(actif);
    }
}

void OptionsDialog::rafraichir_degrade()
{
    apercu_degrade_->set_couleurs(deg1_->couleur(), deg2_->couleur());
    apercu_degrade_->set_sens(sens_->currentText());
}

void OptionsDialog::reinitialiser_degrade()
{
    deg1_->set_couleur(QColor(QLatin1String(theme::SCENE_BG)));
    deg2_->set_couleur(QColor(QLatin1String(config::SCENE_BG2)));
    sens_->setCurrentIndex(0);
}

void OptionsDialog::rafraichir_apercu()
{
    apercu_msg_->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-family: \"%2\"; font-size: %3pt; background: %4; "
                       "border: 1px solid %5; border-radius: 3px; padding: 10px 12px; }")
            .arg(couleur_msg_->valeur(), police_->currentFont().family())
            .arg(taille_->value())
            .arg(QLatin1String(theme::BG_EDITOR), QLatin1String(theme::BORDER_COL)));
}

void OptionsDialog::rafraichir_etat()
{
    const options::EtatImprimante etat = options::etat_imprimante(imprimante_);
    etat_->setText(etat.texte);
    if (etat.installer_actif)
        installer_->setEnabled(*etat.installer_actif);
    if (etat.desinstaller_actif)
        desinstaller_->setEnabled(*etat.desinstaller_actif);
}

namespace {

options::ResultatImprimante lancer(const std::function<options::ResultatImprimante()> &action)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    options::ResultatImprimante r;
    try {
        r = action();
    } catch (const std::exception &e) {
        r = {false, message_de(e)};
    }
    QApplication::restoreOverrideCursor();
    return r;
}

} // namespace

void OptionsDialog::installer_driver()
{
    if (!imprimante_.disponible())
        return;
    const options::ResultatImprimante r = lancer(imprimante_.installer);
    const QString titre = QStringLiteral("Driver Velinor");
    if (r.ok)
        QMessageBox::information(this, titre, r.message);
    else
        QMessageBox::critical(this, titre, r.message);
    rafraichir_etat();
}

void OptionsDialog::desinstaller_driver()
{
    if (!imprimante_.disponible())
        return;
    const QString titre = QStringLiteral("Driver Velinor");
    if (QMessageBox::question(this, titre, QStringLiteral("Retirer l'imprimante « Velinor » et arrêter le guetteur ?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    const options::ResultatImprimante r = lancer(imprimante_.desinstaller);
    if (r.ok)
        QMessageBox::information(this, titre, r.message);
    else
        QMessageBox::warning(this, titre, r.message);
    rafraichir_etat();
}
