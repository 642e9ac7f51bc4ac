#include "velinor.h"

#include "app/config.h"
#include "app/reunion.h"
#include "app/theme.h"
#include "chrome/apparence.h"
#include "chrome/bornes_ecran.h"
#include "chrome/molette.h"
#include "chrome/ui_helpers.h"
#include "home/main_window.h"
#include "output/exportation.h"
#include "printer/driver_velinor.h"
#include "printer/remise.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_WIN
#include <windows.h>
#include <shobjidl.h>
#endif

namespace velinor {

void nettoyer_environnement()
{
    for (const char *nom :
         {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "QML_IMPORT_PATH", "QML2_IMPORT_PATH"})
        if (qEnvironmentVariableIsSet(nom))
            qunsetenv(nom);
}

void regler_lecture_images()
{
    // 256 megapixels at 4 bytes: pictures are never resampled, but a small
    // file declaring gigapixels is still refused.
    QImageReader::setAllocationLimit(1024);
}

QStringList filtrer_arguments(const QStringList &arguments)
{
    QStringList fichiers;
    bool separateur_vu = false;
    for (const QString &argument : arguments) {
        if (!separateur_vu && argument == QLatin1String("--")) {
            separateur_vu = true;
            continue;
        }
        if (!separateur_vu && argument.startsWith(QLatin1String("--")))
            continue;
        if (!argument.isEmpty() && QFileInfo(argument).isFile())
            fichiers << argument;
    }
    return fichiers;
}

namespace {

// Qt reads its own options with one dash or two; these pass untouched.
constexpr const char *OPTIONS_DE_QT[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "reverse", "session", "style", "stylesheet", "widgetcount", "display",
    "geometry", "name", "title", "icon", "qmljsdebugger", "testability"};

// The command-line export's options, meaningless without its mode.
constexpr const char *OPTIONS_D_EXPORT[] = {"--format", "--paysage", "--copies", "--par-feuille"};

bool est_option_de_qt(const QString &argument)
{
    const QString nom = argument.mid(2).section(QLatin1Char('='), 0, 0);
    for (const char *option : OPTIONS_DE_QT)
        if (nom == QLatin1String(option))
            return true;
    return false;
}

} // namespace

QString refus_des_arguments(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--"))
            return {};
        if (!argument.startsWith(QLatin1String("--")) || est_option_de_qt(argument))
            continue;
        for (const char *option : OPTIONS_D_EXPORT)
            if (argument == QLatin1String(option))
                return QStringLiteral("%1 ne s'emploie qu'avec --exporter-pdf ou --exporter-pages").arg(argument);
        return QStringLiteral("option inconnue : %1").arg(argument);
    }
    return {};
}

QString chemin_icone()
{
    const QString chemin = QCoreApplication::applicationDirPath() + QStringLiteral("/velinor.ico");
    return QFileInfo::exists(chemin) ? chemin : QString();
}

QStringList dossiers_traductions()
{
    return {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
            QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
}

bool traduire_qt(QCoreApplication &app, const QStringList &dossiers)
{
    // French is the program's one language: the system's locale does not choose.
    auto *traducteur = new QTranslator(&app);
    for (const QString &dossier : dossiers)
        if (traducteur->load(QStringLiteral("qtbase_fr"), dossier) && app.installTranslator(traducteur))
            return true;
    delete traducteur;
    return false;
}

void preparer_application(QApplication &app)
{
    traduire_qt(app);
    app.setStyle(theme::style());
    // Docks and task bars find the menu entry, and its icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("velinor"));
    const QString icone = chemin_icone();
    if (!icone.isEmpty())
        app.setWindowIcon(QIcon(icone));
    else if (QIcon::hasThemeIcon(QStringLiteral("velinor")))
        app.setWindowIcon(QIcon::fromTheme(QStringLiteral("velinor")));
    // Every number shown reads the French way: "209,9 mm".
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    theme::substituer_police();
    app.setPalette(theme::palette());
    apparence::appliquer_style(&app);
    apparence::installer(&app);
    ui_helpers::poser_curseurs(&app);
    molette::poser(&app);
    bornes_ecran::poser(&app);
}

int demarrer(int argc, char **argv)
{
    nettoyer_environnement();
    config::copie(); // first use: the settings file is read before any window

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (driver_velinor::est_mode_imprimante(arguments))
        return driver_velinor::executer_mode_imprimante(arguments);
    if (exportation::est_mode_export(arguments))
        return exportation::executer(argc, argv, arguments);
    // Refused before any window: a mistyped option is never taken for a file, and
    // without a display nothing waits for one.
    if (const QString refus = refus_des_arguments(arguments); !refus.isEmpty()) {
        std::fputs((QStringLiteral("velinor : %1\n\n").arg(refus) + exportation::usage()).toUtf8().constData(),
                   stderr);
        return 2;
    }

#ifdef Q_OS_WIN
    SetCurrentProcessExplicitAppUserModelID(L"Corvanne.Velinor");
#endif
    regler_lecture_images();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velinor"));
    // Qt's own list: on Windows it comes from the wide command line, so a received print
    // under a user folder that the ANSI code page cannot spell still opens.
    const QStringList fichiers = filtrer_arguments(QCoreApplication::arguments().mid(1));
    // A received print that the window already open took: nothing more to show here.
    if (remise::remettre_impression(fichiers))
        return 0;
    preparer_application(app);

    MainWindow fenetre;
    new Reunion(&fenetre, remise::adresse());
    fenetre.show();

    if (!fichiers.isEmpty())
        QTimer::singleShot(0, &fenetre, [&fenetre, fichiers] { fenetre.ouvrir_chemins(fichiers); });
    return app.exec();
}

} // namespace velinor
