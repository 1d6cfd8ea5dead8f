#!/usr/bin/env python3
"""juggle.exe's resources as Windows reads them from the PE file: the icon
Allegro's window class loads, at every size Windows asks for; the version
information, equal to the project's version and its LICENSE's copyright;
the manifest's DPI awareness and supported Windows versions.

usage: exe_resources_test.py EXE VERSION LICENSE
"""
import struct
import sys
import unittest
import xml.etree.ElementTree as ET

import pefile

EXE, VERSION, LICENSE = sys.argv[1:4]

ICON_NAME = "ALLEGRO_ICON"  # LoadIcon's lookup ignores case
ICON_SIZES = [16, 24, 32, 48, 256]
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
MANIFEST_ID = 1  # CREATEPROCESS_MANIFEST_RESOURCE_ID
WINDOWS_10_AND_11 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"


def resource_name(entry):
    return str(entry.name) if entry.name is not None else entry.id


def resources(pe, rtype):
    """{name or id: data of the first language} for one resource type."""
    found = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if type_entry.id != pefile.RESOURCE_TYPE[rtype]:
            continue
        for entry in type_entry.directory.entries:
            lang = entry.directory.entries[0].data.struct
            found[resource_name(entry)] = pe.get_data(lang.OffsetToData, lang.Size)
    return found


def image_size(data):
    """(width, height) of an icon image: a PNG, or a DIB whose height counts
    the AND mask too."""
    if data.startswith(PNG_SIGNATURE):
        return struct.unpack(">II", data[16:24])
    width, height = struct.unpack("<ii", data[4:12])
    return width, height // 2


class ExeResources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The resources alone: a full parse of the exe takes half a minute.
        cls.pe = pefile.PE(EXE, fast_load=True)
        cls.pe.parse_data_directories(
            directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])

    def test_allegro_icon_holds_every_size(self):
        groups = {str(k).upper(): v for k, v in resources(self.pe, "RT_GROUP_ICON").items()}
        self.assertIn(ICON_NAME, groups, "no icon for Allegro's window class")
        icons = resources(self.pe, "RT_ICON")
        group = groups[ICON_NAME]
        _, _, count = struct.unpack("<HHH", group[:6])
        sizes = []
        for i in range(count):
            # GRPICONDIRENTRY: width, height (0 for 256), ..., the icon's id.
            width, height, _, _, _, _, _, icon_id = struct.unpack(
                "<BBBBHHIH", group[6 + 14 * i:20 + 14 * i])
            width, height = width or 256, height or 256
            self.assertIn(icon_id, icons, f"the {width} px entry names no icon")
            self.assertEqual(image_size(icons[icon_id]), (width, height))
            sizes.append(width)
        self.assertEqual(sorted(sizes), ICON_SIZES)

    def test_version_information_is_the_projects(self):
        self.assertTrue(hasattr(self.pe, "VS_FIXEDFILEINFO"), "no version information")
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        numbers = [fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                   fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF]
        self.assertEqual(numbers, [int(n) for n in VERSION.split(".")] + [0])
        strings = {}
        for info in self.pe.FileInfo[0]:
            for table in getattr(info, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
        with open(LICENSE, encoding="utf-8") as f:
            copyright_line = next(line.strip() for line in f if line.startswith("Copyright "))
        self.assertEqual(
            {k: strings.get(k) for k in ("ProductName", "ProductVersion", "FileVersion",
                                         "LegalCopyright", "OriginalFilename")},
            {"ProductName": "juggle", "ProductVersion": VERSION, "FileVersion": VERSION,
             "LegalCopyright": copyright_line, "OriginalFilename": "juggle.exe"})

    def test_manifest_declares_per_monitor_dpi_awareness_and_windows_10(self):
        manifests = resources(self.pe, "RT_MANIFEST")
        self.assertIn(MANIFEST_ID, manifests, "no manifest for the process")
        root = ET.fromstring(manifests[MANIFEST_ID])
        self.assertEqual(root.tag, ASM_V1 + "assembly")
        settings = root.find(f"{ASM_V3}application/{ASM_V3}windowsSettings")
        self.assertIsNotNone(settings, "no windowsSettings")
        self.assertEqual(settings.findtext(SETTINGS_2016 + "dpiAwareness"),
                         "PerMonitorV2, PerMonitor")
        self.assertEqual(settings.findtext(SETTINGS_2005 + "dpiAware"), "true/pm")
        supported = [e.get("Id") for e in root.iter(COMPATIBILITY + "supportedOS")]
        self.assertIn(WINDOWS_10_AND_11, supported)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
