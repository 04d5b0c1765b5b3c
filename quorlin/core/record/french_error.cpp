/*
 * Maps errno values to fixed French phrases, with some sharing one text: EACCES with EPERM, EMFILE
 * with ENFILE, ENXIO with ENODEV.
 */
#include "record/french_error.h"

#include <cerrno>
#include <cstdio>

namespace quorlin {

const char* frenchErrorText(int error) noexcept {
    switch (error) {
    case ENOSPC:
        return "plus de place sur le disque";
    case EDQUOT:
        return "quota de disque dépassé";
    case EFBIG:
        return "fichier trop grand";
    case EIO:
        return "erreur d'entrée-sortie du disque";
    case EPIPE:
        return "plus personne ne le lit";
    case EACCES:
    case EPERM:
        return "permission refusée";
    case EROFS:
        return "système de fichiers en lecture seule";
    case ENOENT:
        return "dossier inexistant";
    case ENOTDIR:
        return "un élément du chemin n'est pas un dossier";
    case EISDIR:
        return "c'est un dossier";
    case ENAMETOOLONG:
        return "nom trop long";
    case ELOOP:
        return "trop de liens symboliques dans le chemin";
    case EEXIST:
        return "le fichier et les noms essayés à côté existent déjà";
    case EINVAL:
        return "nom de fichier invalide";
    case ENOMEM:
        return "mémoire insuffisante";
    case EMFILE:
    case ENFILE:
        return "trop de fichiers ouverts";
    case ETXTBSY:
        return "fichier occupé";
    case ENXIO:
    case ENODEV:
        return "périphérique absent";
    default:
        break;
    }
    // Unknown errors are formatted into a buffer kept per thread, so threads never overwrite each
    // other's text. Forty bytes hold "erreur système " followed by any int.
    thread_local char unknown[40];
    std::snprintf(unknown, sizeof unknown, "erreur système %d", error);
    return unknown;
}

} // namespace quorlin
