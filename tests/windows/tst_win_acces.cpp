// Why Windows refuses a file to the readers: held by another program, or not ours to read.

#include "harnais.h"

#include "import/acces_win.h"

using namespace harnais;

namespace {

class Tenu
{
public:
    Tenu(const std::wstring &chemin, DWORD partage)
        : h_(CreateFileW(chemin.c_str(), GENERIC_READ | GENERIC_WRITE, partage, nullptr, OPEN_EXISTING, 0, nullptr))
    {
        VERIFIER(h_ != INVALID_HANDLE_VALUE);
    }
    ~Tenu() { CloseHandle(h_); }

private:
    HANDLE h_;
};

void fichier_libre_ou_absent()
{
    const std::wstring dossier = dossier_temporaire(L"accès");
    const std::wstring fichier = dossier + L"\\photo été.jpg";
    VERIFIER(ecrire_fichier(fichier, "x"));
    const acces_win::Refus libre = acces_win::refus_ouverture(fichier);
    VERIFIER(!libre.verrouille);
    VERIFIER(libre.texte.empty());
    {
        // Another reader does not lock it.
        Tenu lecteur(fichier, FILE_SHARE_READ | FILE_SHARE_WRITE);
        VERIFIER(!acces_win::refus_ouverture(fichier).verrouille);
    }
    const acces_win::Refus absent = acces_win::refus_ouverture(dossier + L"\\absent.jpg");
    VERIFIER(!absent.verrouille);
    VERIFIER(!absent.texte.empty());
}

void violation_de_partage_verrouille()
{
    const std::wstring fichier = dossier_temporaire(L"partage") + L"\\classeur.xlsx";
    VERIFIER(ecrire_fichier(fichier, "x"));
    Tenu office(fichier, 0); // as Office holds an open workbook
    const acces_win::Refus refus = acces_win::refus_ouverture(fichier);
    VERIFIER(refus.verrouille);
    VERIFIER(!refus.texte.empty());
}

void acces_refuse_verrouille()
{
    // A folder opened as a file: the system answers "access denied", the same error as
    // a file that is being deleted or that a policy keeps from us.
    const std::wstring dossier = dossier_temporaire(L"refus") + L"\\document.docx";
    VERIFIER(CreateDirectoryW(dossier.c_str(), nullptr));
    HANDLE essai = CreateFileW(dossier.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    const DWORD code = GetLastError();
    if (essai != INVALID_HANDLE_VALUE)
        CloseHandle(essai);
    VERIFIER(essai == INVALID_HANDLE_VALUE && code == ERROR_ACCESS_DENIED);
    const acces_win::Refus refus = acces_win::refus_ouverture(dossier);
    VERIFIER(refus.verrouille);
    VERIFIER(!refus.texte.empty());
}

} // namespace

int main()
{
    return principal("tst_win_acces", {
                                          {"fichier_libre_ou_absent", fichier_libre_ou_absent},
                                          {"violation_de_partage_verrouille", violation_de_partage_verrouille},
                                          {"acces_refuse_verrouille", acces_refuse_verrouille},
                                      });
}
