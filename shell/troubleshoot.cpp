#include "shell/troubleshoot.h"

#include <initializer_list>

#include "hardware/lines.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/process/shutdown.h"
#include "screen/prompts.h"
#include "shell/banner.h"

namespace {

// One stage: its line state is set by the caller, then the header, the
// texts and the acknowledgement.
void stage(const MenuState& state, std::initializer_list<const char*> texts) {
  banner(state);
  for (const char* text : texts) platform::println("%s", text);
  errmsg(" ");
}

}  // namespace

void troubleshoot(MenuState& state) {
  Port& port = state.port;
  banner(state);
  platform::println("%s", "Asegúrese que el VELKO esté encendido,"_cp);
  errmsg("sin el PIC en el zócalo."_cp);
  allpinslow(port);
  // Control 0x0F, data 0x01: everything low, voltage off.
  stage(state, {"PRUEBA 1\n",
                "Conecte el negativo del voltímetro en el pin 5"_cp,
                "del zócalo del PIC y verifique los siguientes voltajes:\n"_cp,
                "  Zócalo pin 4           < 0.8 V"_cp,
                "  Zócalo pin 12          < 0.8 V"_cp,
                "  Zócalo pin 13          < 0.8 V"_cp,
                "  Zócalo pin 14          4.75 a 5.25 V"_cp,
                "  Unión de D1, D2, y R1  < 0.8 V"_cp});
  // Control 0x08, data 0x00: voltage on first, then clock and data high.
  vppon(port);
  clockup(port);
  dataup(port);
  stage(state, {"PRUEBA 2\n",
                "Con el negativo del voltímetro todavía"_cp,
                "conectado en el pin 5 del zócalo para el PIC,"_cp,
                "Verifique los siguientes voltajes:\n",
                "  Zócalo pin 4           12.0 - 14.0 V"_cp,
                "  Zócalo pin 12          > 4.0 V"_cp,
                "  Zócalo pin 13          > 4.0 V"_cp,
                "  Unión de D1, D2, y R1  < 0.8 V"_cp});
  // Control 0x05, data 0x01: voltage off before the data line is released.
  vppoff(port);
  clockdown(port);
  datareadable(port);
  stage(state, {"TEST 3\n",
                "Con el negativo del voltímetro todavía"_cp,
                "conectado en el pin 5 del zócalo para el PIC,"_cp,
                "verique que el pin 13 esté por encima de los 4.0 V.\n"_cp,
                "Luego, coloque una resistencia de 470-ohm en el zócalo"_cp,
                "conectando el pin 13 a el pin 5 y verifique que el pin 13"_cp,
                "este por debajo de 0.7 V con la resistencia colocada."});
  // Control 0x0D, data 0x01: the probe's first state, data driven high.
  allpinslow(port);
  datawritable(port);
  dataup(port);
  stage(state, {"PRUEBA 4\n",
                "Con el negativo del voltímetro todavía"_cp,
                "conectado en el pin 5 del zócalo para el PIC,"_cp,
                "verifique que la unión de D1, D2, y R1"_cp,
                "esté por debajo de los 0.8 V."_cp});
  // Control 0x05, data 0x01: the probe's second state, data released.
  allpinslow(port);
  datareadable(port);
  dataup(port);
  stage(state, {"PRUEBA 5\n",
                "Con el negativo del voltímetro todavía"_cp,
                "conectado en el pin 5 del zócalo para el PIC,"_cp,
                "verifique que la unión de D1, D2, y R1"_cp,
                "esté ahora por encima de los 4 V.\n"_cp,
                "Todas las pruebas ya fueron realizadas"});
  allpinslow(port);
  platform::exitprogram(0);
}
