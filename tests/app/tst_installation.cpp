// `cmake --install` into a scratch prefix, then the freedesktop validators on what it put there.

#include "app/velinor.h"
#include "chrome/aide_dialog.h"
#include "output/fichier_velinor.h"
#include "workshop/paper_item.h"
#include "workshop/print_editor_dialog.h"
#include "workshop/resizable_pixmap_item.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QBuffer>
#include <QtTest>

namespace {

struct Sortie {
    int code = -1;
    QString texte;
};

Sortie lancer(const QString &programme, const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programme, arguments);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return {-1, QStringLiteral("%1 n'a pas abouti").arg(programme)};
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

QString outil(const char *nom)
{
    const QString chemin = QStandardPaths::findExecutable(QLatin1String(nom));
    if (chemin.isEmpty())
        qFatal("%s is missing: run scripts/deps.sh", nom);
    return chemin;
}

/// The keys of a desktop entry's main group.
QMap<QString, QString> entree_bureau(const QString &chemin)
{
    QMap<QString, QString> cles;
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        return cles;
    for (const QString &ligne : QString::fromUtf8(f.readAll()).split('\n')) {
        const qsizetype egal = ligne.indexOf('=');
        if (egal > 0 && !ligne.startsWith('#'))
            cles.insert(ligne.left(egal), ligne.mid(egal + 1));
    }
    return cles;
}

} // namespace

class TstInstallation : public QObject
{
    Q_OBJECT

    QTemporaryDir prefixe_;
    QTemporaryDir dossier_;

    QString installe(const QString &chemin) const { return prefixe_.filePath(chemin); }

private slots:
    void initTestCase()
    {
        qputenv("HOME", dossier_.path().toLocal8Bit());
        const Sortie s = lancer(QStringLiteral(VELINOR_CMAKE),
                                {"--install", VELINOR_BUILD_DIR, "--prefix", prefixe_.path()});
        QVERIFY2(s.code == 0, qPrintable(s.texte));
    }

    void programme_installe()
    {
        const QFileInfo programme(installe("bin/velinor"));
        QVERIFY(programme.isFile());
        QVERIFY(programme.isExecutable());
    }

    void mode_emploi_installe()
    {
        const QString manuel = installe("share/velinor/mode_emploi.pdf");
        QVERIFY(QFileInfo(manuel).isFile());
        // The help window of the installed program finds it from bin/.
        QCOMPARE(AideDialog::chemin_mode_emploi(installe("bin")), QFileInfo(manuel).absoluteFilePath());
    }

    void entree_de_menu_valide()
    {
        const QString chemin = installe("share/applications/velinor.desktop");
        QVERIFY(QFileInfo::exists(chemin));
        const Sortie s = lancer(outil("desktop-file-validate"), {chemin});
        QVERIFY2(s.code == 0 && s.texte.trimmed().isEmpty(), qPrintable(s.texte));

        const auto cles = entree_bureau(chemin);
        QCOMPARE(cles.value("Name"), QString("Velinor"));
        QCOMPARE(cles.value("GenericName"), QString("Gestionnaire d'impression"));
        QVERIFY(cles.value("Comment").contains("imprimer"));
        QCOMPARE(cles.value("Exec"), QString("velinor %F"));
        QCOMPARE(cles.value("Icon"), QString("velinor"));
        const QStringList types = cles.value("MimeType").split(';', Qt::SkipEmptyParts);
        for (const char *type : {"application/x-velinor", "application/pdf", "image/jpeg", "image/png",
                                 "image/tiff", "image/svg+xml"})
            QVERIFY2(types.contains(QLatin1String(type)), type);
    }

    void icones_aux_tailles_usuelles()
    {
        for (int cote : {16, 32, 48, 64, 128, 256}) {
            const QString dossier = installe(QString("share/icons/hicolor/%1x%1/").arg(cote));
            for (const QString &nom : {QString("apps/velinor.png"), QString("mimetypes/application-x-velinor.png")}) {
                const QImage icone(dossier + nom);
                QVERIFY2(!icone.isNull(), qPrintable(dossier + nom));
                QCOMPARE(icone.size(), QSize(cote, cote));
            }
        }
    }

    void type_des_mises_en_page()
    {
        const QString xml = installe("share/mime/packages/velinor.xml");
        const Sortie lint = lancer(outil("xmllint"), {"--noout", xml});
        QVERIFY2(lint.code == 0, qPrintable(lint.texte));

        // The bytes it announces are those the program writes: a container (the ZIP
        // signature, then the manifest's name) and the JSON form of earlier releases.
        QList<std::pair<qsizetype, QByteArray>> regles;
        QFile f(xml);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QXmlStreamReader lecteur(&f);
        while (!lecteur.atEnd()) {
            lecteur.readNext();
            if (!lecteur.isStartElement() || lecteur.name() != QLatin1String("match"))
                continue;
            // shared-mime-info's octal escapes ("\003") become their bytes.
            const QByteArray brut = lecteur.attributes().value("value").toUtf8();
            QByteArray valeur;
            for (qsizetype i = 0; i < brut.size(); ++i)
                if (brut[i] == '\\' && i + 3 < brut.size()) {
                    valeur += char(brut.mid(i + 1, 3).toInt(nullptr, 8));
                    i += 3;
                } else {
                    valeur += brut[i];
                }
            regles.append({lecteur.attributes().value("offset").toInt(), valeur});
        }
        QVERIFY(!lecteur.hasError());
        auto suit = [&](const QByteArray &octets, qsizetype debut, qsizetype fin) {
            for (qsizetype i = debut; i < fin; ++i)
                if (octets.mid(regles[i].first, regles[i].second.size()) != regles[i].second)
                    return false;
            return true;
        };
        QCOMPARE(regles.size(), 3); // the container's two nested rules, then the JSON form's
        PrintEditorDialog atelier(QList<QPixmap>{});
        QImage image(20, 10, QImage::Format_RGB32);
        image.fill(Qt::red);
        auto *element = new ResizablePixmapItem(QPixmap::fromImage(image));
        atelier.scene->addItem(element);
        const QString layout = dossier_.filePath("essai.velinor");
        QVERIFY(atelier.enregistrer_sous(layout));
        QFile ecrit(layout);
        QVERIFY(ecrit.open(QIODevice::ReadOnly));
        const QByteArray debut_ecrit = ecrit.read(64);
        QVERIFY(suit(debut_ecrit, 0, 2));
        QBuffer json;
        json.open(QIODevice::WriteOnly);
        QVERIFY(fichier_velinor::ecrire(json, {}, {{0, 0, image, image, std::nullopt}}));
        QVERIFY(suit(json.data(), 2, 3));
        QVERIFY(!suit(debut_ecrit, 2, 3) && !suit(json.data(), 0, 2));

        // The MIME database takes it: by extension and by content.
        const QString base = installe("share/mime");
        const Sortie maj = lancer(outil("update-mime-database"), {base});
        QVERIFY2(maj.code == 0 && !maj.texte.contains("Error"), qPrintable(maj.texte));
        QFile globs(base + "/globs2");
        QVERIFY(globs.open(QIODevice::ReadOnly));
        QVERIFY(globs.readAll().contains("application/x-velinor:*.velinor"));
        QFile magie(base + "/magic");
        QVERIFY(magie.open(QIODevice::ReadOnly));
        const QByteArray octets = magie.readAll();
        QVERIFY(octets.contains("[60:application/x-velinor]"));
        QVERIFY(octets.contains("mise_en_page.json"));
        QVERIFY(octets.contains(regles[2].second));
    }

    void nom_du_fichier_de_bureau()
    {
        velinor::preparer_application(*qApp);
        QCOMPARE(QGuiApplication::desktopFileName() + ".desktop",
                 QFileInfo(installe("share/applications/velinor.desktop")).fileName());
    }
};

QTEST_MAIN(TstInstallation)
#include "tst_installation.moc"
