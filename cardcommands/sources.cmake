# Sources of PortProcess that live in cardcommands/ (built into zor_cardbus).
set(CARDCOMMANDS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CARDCOMMANDS_SOURCES
    ${CARDCOMMANDS_DIR}/frame_builders.h ${CARDCOMMANDS_DIR}/frame_builders.cpp
    ${CARDCOMMANDS_DIR}/portprocess_frames.cpp
    ${CARDCOMMANDS_DIR}/cardsconfig.h ${CARDCOMMANDS_DIR}/cardsconfig.cpp
    ${CARDCOMMANDS_DIR}/portprocess_cardsconfig.cpp
    ${CARDCOMMANDS_DIR}/commandcode.h
    ${CARDCOMMANDS_DIR}/readcodes.h ${CARDCOMMANDS_DIR}/readcodes.cpp
    ${CARDCOMMANDS_DIR}/portprocess_commands.cpp
    ${CARDCOMMANDS_DIR}/ssuconfig.h ${CARDCOMMANDS_DIR}/ssuconfig.cpp
    ${CARDCOMMANDS_DIR}/configpush.h ${CARDCOMMANDS_DIR}/configpush.cpp
    ${CARDCOMMANDS_DIR}/portprocess_jsconfig.cpp
    ${CARDCOMMANDS_DIR}/currconfig.h ${CARDCOMMANDS_DIR}/currconfig.cpp
    ${CARDCOMMANDS_DIR}/portprocess_currconfig.cpp
    ${CARDCOMMANDS_DIR}/priorities_thresholds.h ${CARDCOMMANDS_DIR}/priorities_thresholds.cpp
    ${CARDCOMMANDS_DIR}/portprocess_thresholds.cpp
    ${CARDCOMMANDS_DIR}/writecodes.h ${CARDCOMMANDS_DIR}/writecodes.cpp
    ${CARDCOMMANDS_DIR}/portprocess_writecodes.cpp
    ${CARDCOMMANDS_DIR}/gnsswritecodes.h ${CARDCOMMANDS_DIR}/gnsswritecodes.cpp
    ${CARDCOMMANDS_DIR}/netconfframes.h ${CARDCOMMANDS_DIR}/netconfframes.cpp
    ${CARDCOMMANDS_DIR}/portprocess_smallslots.cpp
    ${CARDCOMMANDS_DIR}/firmware.h ${CARDCOMMANDS_DIR}/firmware.cpp
    ${CARDCOMMANDS_DIR}/antennadata.h ${CARDCOMMANDS_DIR}/antennadata.cpp
    ${CARDCOMMANDS_DIR}/portprocess_firmware.cpp
)
