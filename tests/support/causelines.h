// The lines "causa probable: …" that the end-to-end tests expect at the end
// of a failing command's stderr, written out here once, apart from the
// program's table of causes.
#pragma once

#include <string>

inline const std::string OTHERPROGRAM = "velko: causa probable: el PIC contiene otro programa.\n";
inline const std::string PROTECTEDCHIP =
    "velko: causa probable: el PIC está protegido (protección de código): bórrelo con velko erase, con -d si no "
    "tiene ID de dispositivo: se pierde lo que tiene.\n";
inline const std::string OTHERCHIP =
    "velko: causa probable: el PIC del zócalo es de otro tipo: nómbrelo con -d (velko id lo lee).\n";
// LPT2 of the simulated PC has nothing attached.
inline const std::string NOCIRCUIT =
    "velko: causa probable: ningún circuito contesta en este puerto: el cable está suelto, o el circuito está en "
    "otro puerto (-p): mida menos de 0.8 V en la unión de D1, D2 y R1 (prueba 4 del circuito: menú del PIC, P); si "
    "ahí se lee bien, revise el cable (pata 11 del conector, Busy) y el número de puerto.\n";
// Everything reads 3FFF from a chip that may be one without a device ID.
inline const std::string ERASEDORSILENT =
    "velko: causa probable, de la más a la menos probable: la tensión de programación no llega a la pata 4 (Vpp); "
    "el reloj no llega a la pata 12; la línea de datos no llega a la pata 13; la línea de datos (pata 13) está "
    "pegada a Vdd; el zócalo está vacío, o el PIC mal colocado; un PIC sin ID de dispositivo y borrado, que se lee "
    "igual; velko diagnose comprueba el circuito paso a paso.\n";
// A command that did what it says on a chip without a device ID, and read
// nothing but the erased value.
inline std::string noanswer(const std::string& chip) {
  return "velko: nada de lo leído prueba que el PIC conteste: un PIC" + chip +
         " no tiene ID de dispositivo, y un zócalo vacío o un circuito que no contesta se leen como un PIC borrado; "
         "velko diagnose comprueba el circuito paso a paso.\n";
}
