// Every reason velko gives for a file or a device that failed, in Spanish:
// an output's own reasons, and a text for every errno the C library knows
// (strerror's English must never reach a message).
#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/console/charset.h"
#include "platform/console/cp437.h"
#include "platform/files/outfile.h"

namespace platform {

namespace {

// Pairs one code with its text. Both of velko's own codes and errno values fit in one int because
// the first are negative and errno values are positive, so the two ranges cannot meet.
struct Reason {
  // The lookup key: one of the negative codes of the enum in outfile.h, or an errno. It is never
  // 0, which in a Why means there is nothing against the file.
  int code;
  // Used as a snprintf format and not as plain text, so a literal percent sign has to be written
  // twice, and the only conversion a row may hold is a single %s. It is a bare pointer, so what it
  // points to must last as long as the table.
  const char* text;  // CP437; FOREIGNLINK's takes the link's name
};
// Searched from the top, so the order of rows changes nothing while each code has one row; a
// second row for the same code would compile and never be reached. Names that share a number on
// Linux, such as EWOULDBLOCK with EAGAIN or ENOTSUP with EOPNOTSUPP, are covered by the one row.
// Texts with accented letters carry _cp; those without it must stay pure ASCII, which reads the
// same in CP437. Some texts repeat (ENXIO and ENODEV, EMLINK and ELOOP), so a message cannot be
// turned back into its code.
const Reason REASONS[] = {
    {NOTREGULAR, "no es un archivo regular"},
    {NOTWRITABLE, "no es un archivo regular, ni un dispositivo de caracteres, ni una FIFO"},
    {FOREIGNLINK, "el enlace simbólico %s, de otro usuario en una carpeta compartida (sticky), no se sigue"_cp},
    {CHANGED, "cambió mientras se abría: otro programa lo sustituyó"_cp},
    {NOTOWN, "no es una carpeta suya: es un enlace, es de otro usuario o la pueden escribir otros"},
    {NOHOME, "no se sabe cuál es su carpeta personal (HOME)"_cp},
    {NOTRECORD, "no es un registro de velko: no se le añade nada"_cp},
    {LINKED, "es un enlace simbólico"_cp},
    {FOREIGN, "es de otro usuario"},
    {EPERM, "operación no permitida"_cp},
    {ENOENT, "no existe"},
    {ESRCH, "no existe ese proceso"},
    {EINTR, "llamada al sistema interrumpida"},
    {EIO, "error de entrada/salida"},
    {ENXIO, "no existe el dispositivo"},
    {E2BIG, "lista de argumentos demasiado larga"},
    {ENOEXEC, "formato de ejecutable inválido"_cp},
    {EBADF, "descriptor de archivo inválido"_cp},
    {ECHILD, "no hay procesos hijos"},
    {EAGAIN, "recurso no disponible por el momento"},
    {ENOMEM, "no queda memoria"},
    {EACCES, "permiso denegado"},
    {EFAULT, "dirección inválida"_cp},
    {ENOTBLK, "hace falta un dispositivo de bloques"},
    {EBUSY, "en uso"},
    {EEXIST, "ya existe"},
    {EXDEV, "enlace entre dispositivos distintos"},
    {ENODEV, "no existe el dispositivo"},
    {ENOTDIR, "no es una carpeta"},
    {EISDIR, "es una carpeta"},
    {EINVAL, "argumento inválido"_cp},
    {ENFILE, "demasiados archivos abiertos en el sistema"},
    {EMFILE, "demasiados archivos abiertos"},
    {ENOTTY, "el dispositivo no admite esa operación (no es una terminal)"_cp},
    {ETXTBSY, "archivo ejecutable en uso"},
    {EFBIG, "archivo demasiado grande"},
    {ENOSPC, "no queda espacio en el disco"},
    {ESPIPE, "no admite cambiar de posición"_cp},
    {EROFS, "sistema de archivos de sólo lectura"_cp},
    {EMLINK, "demasiados enlaces"},
    {EPIPE, "tubería rota"_cp},
    {EDOM, "argumento numérico fuera de dominio"_cp},
    {ERANGE, "resultado numérico fuera de rango"_cp},
    {EDEADLK, "se evitó un bloqueo mutuo"_cp},
    {ENAMETOOLONG, "nombre demasiado largo"},
    {ENOLCK, "no quedan bloqueos disponibles"},
    {ENOSYS, "función no implementada"_cp},
    {ENOTEMPTY, "la carpeta no está vacía"_cp},
    {ELOOP, "demasiados enlaces"},
    {ENOMSG, "no hay mensajes del tipo pedido"},
    {EIDRM, "identificador eliminado"},
    {ECHRNG, "número de canal fuera de rango"_cp},
    {EL2NSYNC, "nivel 2 no sincronizado"},
    {EL3HLT, "nivel 3 detenido"},
    {EL3RST, "nivel 3 reiniciado"},
    {ELNRNG, "número de enlace fuera de rango"_cp},
    {EUNATCH, "controlador de protocolo no conectado"},
    {ENOCSI, "no hay estructura CSI disponible"},
    {EL2HLT, "nivel 2 detenido"},
    {EBADE, "intercambio inválido"_cp},
    {EBADR, "descriptor de petición inválido"_cp},
    {EXFULL, "intercambio lleno"},
    {ENOANO, "no hay ánodo"_cp},
    {EBADRQC, "código de petición inválido"_cp},
    {EBADSLT, "ranura inválida"_cp},
    {EBFONT, "formato de archivo de tipo de letra inválido"_cp},
    {ENOSTR, "el dispositivo no es un flujo (stream)"},
    {ENODATA, "no hay datos"},
    {ETIME, "el temporizador venció"_cp},
    {ENOSR, "no quedan recursos de flujos (streams)"},
    {ENONET, "la máquina no está en la red"_cp},
    {ENOPKG, "paquete no instalado"},
    {EREMOTE, "el objeto es remoto"},
    {ENOLINK, "se cortó el enlace"_cp},
    {EADV, "error de anuncio"},
    {ESRMNT, "error de montaje remoto (srmount)"},
    {ECOMM, "error de comunicación al enviar"_cp},
    {EPROTO, "error de protocolo"},
    {EMULTIHOP, "se intentó un salto múltiple (multihop)"_cp},
    {EDOTDOT, "error propio de RFS"},
    {EBADMSG, "mensaje inválido"_cp},
    {EOVERFLOW, "valor demasiado grande para su tipo de dato"},
    {ENOTUNIQ, "nombre no único en la red"_cp},
    {EBADFD, "descriptor de archivo en mal estado"},
    {EREMCHG, "cambió la dirección remota"_cp},
    {ELIBACC, "no se puede acceder a una biblioteca compartida necesaria"},
    {ELIBBAD, "biblioteca compartida dañada"_cp},
    {ELIBSCN, "sección .lib dañada en a.out"_cp},
    {ELIBMAX, "se intentó enlazar demasiadas bibliotecas compartidas"_cp},
    {ELIBEXEC, "no se puede ejecutar una biblioteca compartida directamente"},
    {EILSEQ, "carácter multibyte o ancho inválido o incompleto"_cp},
    {ERESTART, "llamada al sistema interrumpida que debe reiniciarse"},
    {ESTRPIPE, "error de tubería de flujos (streams)"_cp},
    {EUSERS, "demasiados usuarios"},
    {ENOTSOCK, "no es un socket"},
    {EDESTADDRREQ, "hace falta una dirección de destino"_cp},
    {EMSGSIZE, "mensaje demasiado largo"},
    {EPROTOTYPE, "tipo de protocolo equivocado para el socket"},
    {ENOPROTOOPT, "protocolo no disponible"},
    {EPROTONOSUPPORT, "protocolo no admitido"},
    {ESOCKTNOSUPPORT, "tipo de socket no admitido"},
    {EOPNOTSUPP, "operación no admitida"_cp},
    {EPFNOSUPPORT, "familia de protocolos no admitida"},
    {EAFNOSUPPORT, "familia de direcciones no admitida por el protocolo"},
    {EADDRINUSE, "la dirección ya está en uso"_cp},
    {EADDRNOTAVAIL, "no se puede asignar la dirección pedida"_cp},
    {ENETDOWN, "la red no funciona"},
    {ENETUNREACH, "no se llega a la red"},
    {ENETRESET, "la red cortó la conexión al reiniciarse"_cp},
    {ECONNABORTED, "el programa abortó la conexión"_cp},
    {ECONNRESET, "el otro extremo reinició la conexión"_cp},
    {ENOBUFS, "no queda espacio de búfer"_cp},
    {EISCONN, "el extremo ya está conectado"_cp},
    {ENOTCONN, "el extremo no está conectado"_cp},
    {ESHUTDOWN, "no se puede enviar tras cerrar el extremo"},
    {ETOOMANYREFS, "demasiadas referencias: no se puede empalmar"},
    {ETIMEDOUT, "se agotó el tiempo de la conexión"_cp},
    {ECONNREFUSED, "conexión rechazada"_cp},
    {EHOSTDOWN, "el equipo no funciona"},
    {EHOSTUNREACH, "no hay ruta hasta el equipo"},
    {EALREADY, "la operación ya está en curso"_cp},
    {EINPROGRESS, "operación en curso"_cp},
    {ESTALE, "identificador de archivo caducado (un archivo remoto que ya no está)"_cp},
    {EUCLEAN, "la estructura necesita limpieza"},
    {ENOTNAM, "no es un archivo de tipo con nombre de XENIX"},
    {ENAVAIL, "no hay semáforos XENIX disponibles"_cp},
    {EISNAM, "es un archivo de tipo con nombre"},
    {EREMOTEIO, "error de entrada/salida remota"},
    {EDQUOT, "cuota de disco excedida"},
    {ENOMEDIUM, "no hay ningún disco o medio puesto"_cp},
    {EMEDIUMTYPE, "tipo de medio equivocado"},
    {ECANCELED, "operación cancelada"_cp},
    {ENOKEY, "falta una clave necesaria"},
    {EKEYEXPIRED, "la clave caducó"_cp},
    {EKEYREVOKED, "la clave fue revocada"},
    {EKEYREJECTED, "el servicio rechazó la clave"_cp},
    {EOWNERDEAD, "el dueño murió"_cp},
    {ENOTRECOVERABLE, "estado irrecuperable"},
    {ERFKILL, "operación imposible por el bloqueo de radio (RF-kill)"_cp},
    {EHWPOISON, "la página de memoria tiene un error de hardware"_cp},
};

}  // namespace

// Looks the code up in REASONS and formats the row's text with the link's name. Test the Why
// before calling: code 0 has no row, so a Why with nothing against it would come out as "error del
// sistema 0".
std::string spanishreason(const Why& why) {
  for (const Reason& r : REASONS) {
    if (r.code != why.code) continue;
    // Room for a link as long as a path may be, plus the sentence around it, which takes under a
    // hundred characters. With Linux's PATH_MAX of 4096 that makes 4296 bytes. Should a name be
    // longer still, snprintf cuts the message short and ends it with a null, so nothing is written
    // past the array.
    char text[PATH_MAX + 200];
    // The link's name is passed for whichever row matched. Only FOREIGNLINK's text has a %s to
    // take it; for the others printf's rules have the extra argument evaluated and ignored. The
    // string shownname returns lives until the end of this statement, so its c_str() stays valid
    // during the call.
    std::snprintf(text, sizeof text, r.text, shownname(why.link).c_str());
    // Copied into the returned std::string before the local array goes away.
    return text;
  }
  // Reached only when no row matched, so an unknown code still gives a message with its number:
  // 9999 becomes "error del sistema 9999". The text is ASCII and needs no _cp.
  return "error del sistema " + std::to_string(why.code);
}

// Wraps the number in a Why with an empty link and uses the same table: ENOENT gives "no existe".
// FOREIGNLINK should go through spanishreason with its link, since here the name in its sentence
// would have no link to come from. The errno arrives by value, so later calls that change errno do
// not alter the message.
std::string systemreason(int error) { return spanishreason(Why(error)); }

}  // namespace platform
