# Sources of PortProcess that live in cardcommands/ (built into zor_cardbus).
set(CARDCOMMANDS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CARDCOMMANDS_SOURCES
)
