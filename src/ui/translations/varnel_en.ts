<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>FileList</name>
    <message numerus="yes">
        <source>%n deleted file(s)</source>
        <translation>
            <numerusform>%n deleted file</numerusform>
            <numerusform>%n deleted files</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message numerus="yes">
        <source>%n deleted file(s) found</source>
        <translation>
            <numerusform>%n deleted file found</numerusform>
            <numerusform>%n deleted files found</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>PreviewPane</name>
    <message numerus="yes">
        <source>A PDF of %n page(s)</source>
        <translation>
            <numerusform>A PDF of one page</numerusform>
            <numerusform>A PDF of %n pages: the first is shown</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message numerus="yes">
        <source>%n deleted file(s)</source>
        <translation>
            <numerusform>%n deleted file</numerusform>
            <numerusform>%n deleted files</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RecoverProgressDialog</name>
    <message numerus="yes">
        <source>%1 of %n file(s), %2 of %3</source>
        <translation>
            <numerusform>%1 of %n file, %2 of %3</numerusform>
            <numerusform>%1 of %n files, %2 of %3</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SearchOfferBanner</name>
    <message numerus="yes">
        <source>Only %n deleted file(s) were found.</source>
        <translation>
            <numerusform>Only %n deleted file was found.</numerusform>
            <numerusform>Only %n deleted files were found.</numerusform>
        </translation>
    </message>
</context>
</TS>
